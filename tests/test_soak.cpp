// A long run against a simulator that sends fast and misbehaves, while the
// user saves, checks the saved file and toggles the chart. Every complete
// reply must become a row, the file must read back to the table, and memory
// must follow the rows. DAZOD8O_SOAK_SECONDS sets the length (default 60).
#include "FrameFixture.h"
#include "LinkTestSupport.h"

#include "FrameFixture.h"
#include "sim/PtyThermometer.h"
#include "store/MeasurementFile.h"
#include "toolkit/Choosers.h"

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

using namespace dazod8o;

namespace {

long RssKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

std::string ReadAll(const wxString& path) {
    std::ifstream in(std::string(path.fn_str()), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

bool WellFormed(const MeasurementStore& table, int row) {
    static const std::regex kNumber("N:[0-9]{4}"), kTime("Time:[0-9]{2}:[0-9]{2}:[0-9]{2}"),
        kValue("T[1-8]=[+-][0-9]+\\.[0-9]C");
    if (!std::regex_match(table.Cell(row, 0), kNumber) ||
        !std::regex_match(table.Cell(row, 1), kTime))
        return false;
    for (int col = 2; col < 10; ++col)
        if (!std::regex_match(table.Cell(row, col), kValue))
            return false;
    return true;
}

} // namespace

TEST_F(MainWindowTest, SoakWithFaultsLosesNothing) {
    const char* env = std::getenv("DAZOD8O_SOAK_SECONDS");
    const int seconds = env ? std::max(10, std::atoi(env)) : 60;
    const wxString folder = wxFileName::CreateTempFileName("dazod8o-soak");
    wxRemoveFile(folder);
    ASSERT_TRUE(wxMkdir(folder));
    const wxString link = folder + wxT("/ttyD8O"), file = folder + wxT("/soak.txt");

    SimOptions options;
    options.base = -1.0; // crosses zero: negative, zero and positive readings
    options.amplitude = 3;
    PtyThermometer device(options);
    ASSERT_TRUE(device.Start(std::string(link.fn_str())));
    ComMapping com1(1, std::string(link.fn_str()));
    SetFolderChooser([&](const FolderRequest&) { return Choice{true, folder}; });
    SetFileChooser([&](const FileRequest&) { return Choice{true, file}; });

    ClickTool(1000);
    ASSERT_TRUE(RunUntil([] { return Controls().portText->GetValue() == "COM1  OK"; }, 3000));
    ASSERT_TRUE(RunUntil([this] { return PortOpen(); }, 2000));
    Controls().notebook->SetSelection(1); // the chart is painted all along
    const long rssStart = RssKiB();

    // One phase a second, in a ten-second round; a hang-up every 30 s.
    enum Phase { Plain, Fragments, Glued, Garbage, Silence };
    const Phase round[10] = {Plain, Fragments, Glued, Plain,   Garbage,
                             Glued, Fragments, Plain, Garbage, Silence};
    int faults = 0, saves = 0, hangUps = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int second = 0; second < seconds; ++second) {
        SimTiming timing;
        timing.unsolicitedMs = 20;
        switch (round[second % 10]) {
        case Plain:
            break;
        case Fragments:
            timing.fragments = 4;
            timing.fragmentGapMs = 3;
            break;
        case Glued:
            timing.glued = true;
            break;
        case Garbage:
            timing.garbageMs = 70;
            break;
        case Silence:
            timing.unsolicitedMs = 0;
            break;
        }
        faults += round[second % 10] != Plain;
        if (second % 30 == 29) {
            // Pull the plug once everything sent has arrived, then plug in again.
            device.SetTiming({});
            const std::uint64_t sent = device.MeasurementsSent();
            ASSERT_TRUE(RunUntil(
                [&] { return static_cast<std::uint64_t>(Model().RowsInUse()) + 1 == sent; }, 3000));
            device.HangUp();
            RunFor(300);
            ASSERT_TRUE(device.Replug());
            ASSERT_TRUE(RunUntil([this] { return PortOpen(); }, 3000));
            ++hangUps;
            ++faults;
        }
        device.SetTiming(timing);

        const auto secondEnds = start + std::chrono::seconds(second + 1);
        while (std::chrono::steady_clock::now() < secondEnds) {
            RunFor(100);
            ClickTool(1006 + (second % 8)); // a sensor on or off, and a repaint
            Controls().chartPanel->Update();
        }
        if (second % 5 == 4) {
            // Save, and check that what was saved reads back to the table.
            const int rows = Model().RowsInUse();
            ClickTool(1003);
            const LoadedMeasurements saved = ParseMeasurementFileText(ReadAll(file));
            ASSERT_GE(saved.count, rows);
            const MeasurementStore& table = Model().Store();
            for (int row = 0; row < rows; ++row)
                for (int col = 0; col < 10; ++col)
                    ASSERT_EQ(saved.table.Cell(row, col), table.Cell(row, col)) << row;
            ++saves;
        }
    }
    device.SetTiming({});
    const std::uint64_t sent = device.MeasurementsSent();
    RunUntil([&] { return static_cast<std::uint64_t>(Model().RowsInUse()) + 1 == sent; }, 3000);
    const long rssEnd = RssKiB();

    // Every complete reply but the probe's answer is a row, each one whole.
    EXPECT_EQ(static_cast<std::uint64_t>(Model().RowsInUse()) + 1, sent);
    const MeasurementStore& table = Model().Store();
    for (int row = 0; row < Model().RowsInUse(); ++row)
        ASSERT_TRUE(WellFormed(table, row)) << row;
        // Memory follows the rows (a few hundred bytes each), not the time. Under
        // AddressSanitizer freed memory waits in a quarantine, so only leaks count;
        // under ThreadSanitizer every page touched brings its shadow with it, so the
        // figure is the sanitizer's. The plain build checks it.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    EXPECT_LT(rssEnd - rssStart, 30 * 1024 + Model().RowsInUse() / 2);
#endif

    // The last save, read back through the window, is the same table.
    const int rows = Model().RowsInUse();
    std::vector<std::string> before;
    for (int row = 0; row < rows; ++row)
        before.push_back(table.Cell(row, 0) + table.Cell(row, 9));
    ClickTool(1003);
    ModalAnswers answers;
    answers.Queue(wxID_YES); // loading ends the measurements
    ClickTool(1004);
    ASSERT_EQ(Model().RowsInUse(), rows);
    for (int row = 0; row < rows; ++row)
        ASSERT_EQ(Model().Store().Cell(row, 0) + Model().Store().Cell(row, 9), before[row]);

    std::printf("[ SOAK     ] %d s: %llu replies sent, %d rows stored, %d fault phases, %d "
                "hang-ups, %llu garbage bursts, %d saves checked, RSS %.1f -> %.1f MB\n",
                seconds, static_cast<unsigned long long>(sent), rows, faults, hangUps,
                static_cast<unsigned long long>(device.GarbageSent()), saves, rssStart / 1024.0,
                rssEnd / 1024.0);
    SetFolderChooser({});
    SetFileChooser({});
    device.Stop();
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
}
