// The Windows program's own window under Wine, against the simulated
// thermometer on COM1: the search, measurements as rows, and the extended
// page at another speed, with the bytes on the wire from the simulator's record.
#include "ExtendedPageChecks.h"
#include "FrameFixture.h"
#include "ScriptedChoosers.h"
#include "WineSimLog.h"

#include "FrameFixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <windows.h>
#include <wx/grid.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>

using namespace dazod8o;

namespace {

std::uint32_t DeviceSpeed() {
    const char* speed = std::getenv("DAZOD8O_SIM_BAUD");
    return speed ? static_cast<std::uint32_t>(std::atol(speed)) : 19200;
}

std::vector<SimLine> Requests() {
    std::vector<SimLine> requests;
    for (const SimLine& line : ReadSimLog())
        if (line.kind == "REQUEST")
            requests.push_back(line);
    return requests;
}

} // namespace

TEST_F(MainWindowTest, TheSearchFindsTheThermometerOnCom1AndMeasurementsBecomeRows) {
    ClickTool(1000);
    ASSERT_TRUE(RunUntil(
        [] { return std::string(Controls().portText->GetValue().utf8_str()) == "COM1  OK"; },
        5000));
    EXPECT_EQ(Session().Mode(), 2);
    ASSERT_TRUE(RunUntil([this] { return PortOpen(); }, 3000));

    // The probe, exactly, at 19200 baud 8N1.
    ASSERT_TRUE(SimLogHas([](const SimLine& line) { return line.kind == "HEARD"; }));
    const SimLine first = [] {
        for (const SimLine& line : ReadSimLog())
            if (line.kind == "HEARD")
                return line;
        return SimLine{};
    }();
    EXPECT_EQ(first.baud, 19200u);
    EXPECT_EQ(first.framing, "8N1");
    EXPECT_EQ(first.bytes.substr(0, 2), ">T");

    for (int row = 0; row < 3; ++row) {
        ClickTool(1001);
        ASSERT_TRUE(RunUntil([&] { return Model().RowsInUse() == row + 1; }, 5000)) << row;
        EXPECT_EQ(Controls().grid->GetCellValue(row, 0).substr(0, 2), "N:");
        EXPECT_EQ(Controls().grid->GetCellValue(row, 9).substr(0, 3), "T8=");
    }
    for (const SimLine& request : Requests()) {
        EXPECT_EQ(request.baud, 19200u);
        EXPECT_EQ(request.bytes, ">T");
    }
    // The probe, then one request per click, as the Linux program sends them.
    // The simulator's record is written a little after the bytes arrive.
    const auto requestsHeard = [] {
        const std::string heard = HeardBytes();
        std::size_t requests = 0;
        for (std::size_t at = heard.find(">T\\0"); at != std::string::npos;
             at = heard.find(">T\\0", at + 1))
            ++requests;
        return requests;
    };
    RunUntil([&] { return requestsHeard() >= 3; }, 3000);
    const std::string heard = HeardBytes();
    EXPECT_EQ(heard.substr(0, 6), ">T>T\\0") << heard;
    EXPECT_EQ(requestsHeard(), 3u) << heard;
}

// Measuring, then a file loaded (which ends the link), then the extended
// page's tab: the device is scanned for and read out, no box.
TEST_F(MainWindowTest, AfterTheSearchAndALoadTheRegistersPageReadsTheDeviceOut) {
    ClickTool(1000);
    ASSERT_TRUE(RunUntil(
        [] { return std::string(Controls().portText->GetValue().utf8_str()) == "COM1  OK"; },
        5000));
    ASSERT_TRUE(RunUntil([this] { return PortOpen(); }, 3000));
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "dazod8o-load.txt";
    {
        std::ofstream out(file, std::ios::binary);
        // Two rows, as the save tool writes them.
        out << "N:0001;Time:12:00:00;T1=+21.5C;T2=+22.0C;T3=+22.5C;T4=+23.0C;T5=+23.5C;"
               "T6=+24.0C;T7=+24.5C;T8=+25.0C;N:0002;Time:12:00:01;T1=+21.6C;T2=+22.1C;"
               "T3=+22.6C;T4=+23.1C;T5=+23.6C;T6=+24.1C;T7=+24.6C;T8=+25.1C;";
    }
    ScriptedChoosers choosers;
    choosers.fileAnswer = {true, wxString(file.wstring())};
    ModalAnswers answers;
    answers.Queue(wxID_YES); // the question before the load ends the measuring
    ClickTool(1004);
    ASSERT_TRUE(RunUntil([this] { return Model().RowsInUse() == 2 && !TheLink().Active(); }, 5000))
        << Model().RowsInUse() << " rows, link " << TheLink().Active() << ", "
        << answers.Seen().size() << " boxes: "
        << (answers.Seen().empty() ? std::string() : Utf8(answers.Seen().back().message));
    const std::size_t boxes = answers.Seen().size();

    Controls().notebook->SetSelection(2);
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.SetEventObject(Controls().notebook);
    Controls().notebook->GetEventHandler()->ProcessEvent(up);
    ASSERT_TRUE(RunUntil(
        [this] {
            return !Controls().versionText->GetValue().empty() && Session().Engine().IsIdle();
        },
        60000));
    EXPECT_EQ(answers.Seen().size(), boxes);
    ExpectTheSimulatorsRegistersShown();
    EXPECT_TRUE(
        RunUntil([] { return !Requests().empty() && Requests().back().bytes == "ATO\\r"; }, 3000));
    std::filesystem::remove(file);
}

TEST_F(MainWindowTest, TheExtendedPageFindsTheDeviceAtItsSpeedAndReadsEveryRegister) {
    Controls().notebook->SetSelection(2);
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.SetEventObject(Controls().notebook);
    Controls().notebook->GetEventHandler()->ProcessEvent(up);
    ASSERT_TRUE(RunUntil(
        [this] {
            return !Controls().versionText->GetValue().empty() && Session().Engine().IsIdle();
        },
        60000));

    EXPECT_EQ(Text(Controls().comText), "1");
    EXPECT_EQ(Text(Controls().speedText), std::to_string(DeviceSpeed()));
    ExpectTheSimulatorsRegistersShown();
    EXPECT_FALSE(Text(Controls().clockDateText).empty());

    // Every command the device took came at its own speed, the escape at each
    // slower speed before it, and the device was left in data mode.
    const std::vector<SimLine> requests = Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().bytes, "+++");
    EXPECT_EQ(requests.back().bytes, "ATO\\r");
    for (const SimLine& request : requests)
        EXPECT_EQ(request.baud, DeviceSpeed());
    for (std::uint32_t slower : {1200u, 2400u, 4800u, 9600u, 19200u, 38400u, 57600u}) {
        if (slower >= DeviceSpeed())
            continue;
        EXPECT_TRUE(SimLogHas(
            [&](const SimLine& line) {
                return line.kind == "HEARD" && line.baud == slower && line.framing == "8N1" &&
                       line.bytes.find("+++") != std::string::npos;
            },
            100))
            << slower;
    }
}

// Windows ends a session with WM_ENDSESSION, which cannot be refused: the
// toolkit deletes the window and ends the process before the message
// returns. What is on disk is checked as the process ends; the run passes
// only on the line that check prints.
namespace {

std::string shownRows;
std::filesystem::path recordingFolder;
const ModalAnswers* boxes = nullptr;

void CheckTheRecordingAtExit() {
    std::vector<std::filesystem::path> recordings, locks;
    for (const auto& entry : std::filesystem::directory_iterator(recordingFolder))
        (entry.path().extension() == ".lock" ? locks : recordings).push_back(entry.path());
    bool found = false;
    for (const auto& path : recordings) {
        std::ifstream in(path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        found = found || text == shownRows;
    }
    if (!found || !locks.empty() || !boxes->Seen().empty()) {
        std::printf("session end: recorded %d, locks left %zu, boxes shown %zu\n", found,
                    locks.size(), boxes->Seen().size());
        std::fflush(stdout);
        _exit(1);
    }
    std::printf("session end: closed at once, every reading recorded\n");
    std::fflush(stdout);
}

} // namespace

TEST_F(MainWindowTest, TheEndOfTheWindowsSessionClosesAtOnceWithEveryReadingRecorded) {
    ClickTool(1000);
    ASSERT_TRUE(RunUntil([this] { return PortOpen(); }, 3000));
    for (int row = 0; row < 3; ++row) {
        ClickTool(1001);
        ASSERT_TRUE(RunUntil([&] { return Model().RowsInUse() == row + 1; }, 5000)) << row;
    }
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 10; ++col)
            shownRows += std::string(Controls().grid->GetCellValue(row, col).utf8_str()) + ";";
    recordingFolder = std::filesystem::path(_wgetenv(L"LOCALAPPDATA")) / L"Dazod8O" / L"nagrania";
    static ModalAnswers answers; // any box would be counted, not shown
    boxes = &answers;
    std::atexit(CheckTheRecordingAtExit);

    SendMessageW(static_cast<HWND>(frame->GetHWND()), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    ADD_FAILURE() << "the process went on after its session ended";
}
