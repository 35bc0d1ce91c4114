/*
 * Puts the main window through two kinds of trouble: a thermometer whose port vanishes and
 * returns, and files that are empty, huge, cut short or impossible to open. The first test runs a
 * simulated thermometer behind a link in a temporary folder and compares the rows, port field,
 * alarm and gap file before, during and after the loss. The second replaces the file chooser with
 * one that answers with a prepared path, clicks the load tool and checks the box shown and the
 * table left behind. The device is quietened before rows are counted, as a late row would upset
 * the comparison.
 */
#include "FrameFixture.h"
#include "LinkTestSupport.h"

#include "FrameFixture.h"
#include "alarms/AlarmActions.h"
#include "recording/Recorder.h"
#include "services/ProgramAlarms.h"
#include "services/ProgramConfig.h"
#include "services/ProgramRecording.h"
#include "sim/PtyThermometer.h"
#include "toolkit/Choosers.h"
#include "toolkit/Timery.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/grid.h>
#include <wx/infobar.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

using namespace dazod8o;
namespace fs = std::filesystem;

namespace {

// A folder for one test, removed with its contents when the object goes. Both tests declare it
// first, so it is destroyed last, after the objects that use paths in it.
class TempFolder {
public:
    TempFolder() {
        path = wxFileName::CreateTempFileName("dazod8o-hard");
        // CreateTempFileName makes an empty file to claim the name; that file has to go before a
        // folder can take the same name.
        wxRemoveFile(path);
        wxMkdir(path);
    }
    ~TempFolder() { wxFileName::Rmdir(path, wxPATH_RMDIR_RECURSIVE); }
    wxString In(const char* name) const { return path + wxT("/") + name; }
    wxString path;
};

// Joins the ten cells of a row, with a bar after each, the last included. A search for
// "T8=+25.0C|" therefore matches only a cell that ends there, and two rows compare as plain
// strings.
std::string Row(const MeasurementModel& model, int row) {
    std::string cells;
    for (int col = 0; col < 10; ++col)
        cells += std::string(model.CellBytes(row, col)) + "|";
    return cells;
}

} // namespace

TEST_F(MainWindowTest, AnUnpluggedDeviceKeepsItsRowsAndComesBackByItself) {
    TempFolder folder;
    const wxString link = folder.In("ttyD8O");
    SimOptions options;
    // With no amplitude the temperatures stand still, which lets the end of the test expect the
    // same T8 in every row.
    options.amplitude = 0;
    PtyThermometer device(options);
    ASSERT_TRUE(device.Start(std::string(link.fn_str())));
    // COM1 has to lead to the link before the tool is clicked, since the port field is then
    // expected to name COM1.
    ComMapping com1(1, std::string(link.fn_str()));
    ClickTool(1000);
    ASSERT_TRUE(RunUntil([] { return Controls().portText->GetValue() == "COM1  OK"; }, 3000));
    ASSERT_TRUE(RunUntil([this] { return PortOpen(); }, 2000));

    SimTiming stream;
    stream.unsolicitedMs = 30;
    device.SetTiming(stream);
    ASSERT_TRUE(RunUntil([&] { return Model().RowsInUse() >= 10; }, 5000));
    device.SetTiming({});
    // Measurements already on their way get time to arrive; otherwise `before` could be counted
    // too early and the later comparisons would fail.
    RunFor(200);
    const int before = Model().RowsInUse();
    const std::string firstRow = Row(Model(), 0), lastRow = Row(Model(), before - 1);
    // An alarm is set, so the thermometer's silence is watched.
    AlarmSettings watched;
    // A limit the steady readings do not reach: the title is expected to lose its alarm once the
    // port is back.
    watched.sensors[0].high = 990;
    frame->Alarms().Apply(watched);

    device.HangUp(); // the adapter is pulled out
    ASSERT_TRUE(RunUntil([this] { return !PortOpen(); }, 2000));
    // The port field says so while it lasts, and says so again when it ends;
    // the alarm says so at once, without waiting for the silence to last.
    EXPECT_TRUE(RunUntil(
        [] { return Controls().portText->GetValue() == wxString::FromUTF8("COM1  odłączony"); },
        1000))
        << Controls().portText->GetValue();
    // Whole within the field: no part of it scrolled out of sight.
    EXPECT_LT(Controls().portText->GetTextExtent(Controls().portText->GetValue()).x + 8,
              Controls().portText->GetClientSize().x);
    EXPECT_EQ(frame->Alarms().NoticeText().utf8_string(),
              "ALARM: Termometr milczy: port niedostępny (odłączony?)");
    EXPECT_TRUE(FindWindows<wxInfoBarGeneric>(frame).at(0)->IsShown());
    EXPECT_EQ(frame->GetTitle().utf8_string(), "ALARM – Dazod8O");
    RunFor(600); // the program keeps polling a port that is not there
    EXPECT_EQ(Model().RowsInUse(), before);
    EXPECT_EQ(Row(Model(), 0), firstRow);
    EXPECT_EQ(Row(Model(), before - 1), lastRow);
    // The link stays active though the port is closed, and the port then opens again with no
    // further click.
    EXPECT_TRUE(TheLink().Active());

    ASSERT_TRUE(device.Replug()); // and plugged in again, under the same name
    ASSERT_TRUE(RunUntil([this] { return PortOpen(); }, 3000));
    EXPECT_TRUE(RunUntil([] { return Controls().portText->GetValue() == "COM1  OK"; }, 1000))
        << Controls().portText->GetValue();
    EXPECT_EQ(frame->GetTitle(), "Dazod8O");
    frame->Alarms().Apply({});
    fs::remove(ProgramConfigPath());
    // The gap lies beside the recording: after the rows that came before it.
    const fs::path gaps =
        fs::path(frame->Recording().TheRecorder()->Current()).replace_extension(".przerwy");
    // The file is read afresh at each try, until a line starting with 2 follows a line end, that
    // is, until an entry stands below the header.
    std::string gapLines;
    ASSERT_TRUE(RunUntil(
        [&] {
            std::ifstream in(gaps, std::ios::binary);
            gapLines.assign(std::istreambuf_iterator<char>(in), {});
            return gapLines.find("\r\n2") != std::string::npos;
        },
        3000))
        << gaps;
    EXPECT_EQ(gapLines.rfind(kGapsHeader, 0), 0u) << gapLines;
    // The last field of the last line is the number of rows before the gap: with 12 rows the file
    // must end in ",12" and a line end.
    const std::string rowsBefore = "," + std::to_string(before) + "\r\n";
    EXPECT_EQ(gapLines.compare(gapLines.size() - rowsBefore.size(), rowsBefore.size(), rowsBefore),
              0)
        << gapLines;
    device.SetTiming(stream);
    ASSERT_TRUE(RunUntil([&] { return Model().RowsInUse() >= before + 10; }, 5000))
        << Model().RowsInUse() << " rows, " << device.MeasurementsSent() << " sent, baud "
        << device.LineBaud() << ", active " << int(TheLink().Active()) << ", poll "
        << frame->Timers().poll->IsRunning();
    device.SetTiming({});
    RunFor(200);
    // Exactly one measurement sent is in no row: 25 rows need 26 sent. A further one lost, or one
    // entered twice, breaks the equality.
    EXPECT_EQ(static_cast<std::uint64_t>(Model().RowsInUse()) + 1, device.MeasurementsSent());
    for (int row = 0; row < Model().RowsInUse(); ++row)
        ASSERT_NE(Row(Model(), row).find("T8=+25.0C|"), std::string::npos) << row;

    // The measure tool works on the returned device too.
    const int after = Model().RowsInUse();
    // One click must add exactly one row, so the stream has to be silent by now.
    ClickTool(1001);
    EXPECT_TRUE(RunUntil([&] { return Model().RowsInUse() == after + 1; }, 3000));
    device.Stop();
}

// One received row is in the table from the start. Each file that cannot be loaded must give a
// single error box and leave that row as it was.
TEST_F(MainWindowTest, HostileFilesGetAClearAnswerAndLeaveTheTableAlone) {
    TempFolder folder;
    ReceiveText("N:0001 Time:12:00:00 T1=+1C T2=+2C T3=+3C T4=+4C T5=+5C T6=+6C T7=+7C T8=+8C\r\n");
    const std::string kept = Row(Model(), 0);

    // The stream is a temporary, so the file is flushed and closed at the end of that statement,
    // before its path is handed out.
    const auto write = [&](const char* name, const std::string& content) {
        std::ofstream(std::string(folder.In(name).fn_str()), std::ios::binary) << content;
        return folder.In(name);
    };
    const wxString huge100 = folder.In("100MB_without_semicolon.txt");
    {
        std::ofstream out(std::string(huge100.fn_str()), std::ios::binary);
        const std::string block(1 << 20, 'x');
        for (int i = 0; i < 100; ++i)
            out << block;
    }
    const wxString sparse = folder.In("sparse_600MB.txt");
    {
        std::ofstream out(std::string(sparse.fn_str()), std::ios::binary);
        // Seeking to 629145599 and writing one byte gives a file of 629145600 bytes, 600 MiB,
        // almost all of it a hole that reads as zeros. Its only semicolon is the very last byte.
        out.seekp((600ll << 20) - 1);
        out.put(';');
    }
    // This file exists until the chooser is asked; the chooser deletes it just before returning
    // its path.
    const wxString vanishing = write("vanishing.txt", "N:1;T8=+1C;");
    // A FIFO with no writer: opening it would wait for ever.
    const wxString fifo = folder.In("potok.txt");
    ASSERT_EQ(mkfifo(fifo.fn_str(), 0600), 0);

    const struct {
        const char* name;
        wxString path;
        std::string message; // the box's first words
    } cases[] = {
        {"empty", write("empty.txt", ""), "Plik nie zawiera pomiarów"},
        {"no semicolon", write("plain.txt", "N:0001 T8=+1C"), "Plik nie zawiera pomiarów"},
        {"no markers", write("notes.txt", "a;b;c;"), "Plik nie zawiera pomiarów"},
        {"100 MB without a semicolon", huge100, "Plik nie zawiera pomiarów"},
        {"600 MB of nothing (a sparse file)", sparse, "Plik nie zawiera pomiarów"},
        {"a folder", folder.path,
         "Błąd otwarcia pliku\n" + std::string(folder.path.utf8_str()) +
             "\nTo jest katalog, nie plik."},
        {"a file that is not there", folder.In("missing.txt"),
         "Błąd otwarcia pliku\n" + std::string(folder.In("missing.txt").utf8_str()) +
             "\nPlik lub katalog nie istnieje."},
        {"a file that vanishes after the dialog", vanishing,
         "Błąd otwarcia pliku\n" + std::string(vanishing.utf8_str()) +
             "\nPlik lub katalog nie istnieje."},
        {"a FIFO", fifo,
         "Błąd otwarcia pliku\n" + std::string(fifo.utf8_str()) + "\nTo nie jest zwykły plik"},
    };
    for (const auto& c : cases) {
        SetFileChooser([&](const FileRequest&) {
            if (c.path == vanishing)
                wxRemoveFile(vanishing);
            return Choice{true, c.path};
        });
        // Made before the click, so that the box is answered rather than waited on, and made anew
        // for each case, so that Seen() counts this case's boxes alone.
        ModalAnswers answers;
        ClickTool(1004);
        ASSERT_EQ(answers.Seen().size(), 1u) << c.name;
        EXPECT_EQ(answers.Seen()[0].caption, wxString::FromUTF8("BŁĄD")) << c.name;
        // Only the beginning is compared, so a message may go on after the words listed.
        EXPECT_TRUE(answers.Seen()[0].message.StartsWith(wxString::FromUTF8(c.message.c_str())))
            << c.name << ": " << answers.Seen()[0].message;
        EXPECT_EQ(Model().RowsInUse(), 1) << c.name;
        EXPECT_EQ(Row(Model(), 0), kept) << c.name;
    }

    // Files that do hold measurements load, whatever else they hold; what
    // went into no field is said after the load.
    const struct {
        const char* name;
        // A std::string, as the content may hold NUL bytes. The first case gives its length, 25,
        // because a plain literal would end at its first byte; its three NULs are the 3 bytes
        // reported as skipped.
        std::string content;
        int count;
        std::string firstCell;
        const char* said; // the information box, or nothing
    } readable[] = {
        {"NUL first and inside", std::string("\0N:7;T8=+1C;\0\0N:8;T8=+2C;", 25), 2, "N:7",
         "Wczytano pomiarów: 2.\nPominięto bajtów: 3 "},
        {"bytes that are not UTF-8", "N:\xff\xfe\x80;T8=+1C\xc3;", 1, "N:\xff\xfe\x80", nullptr},
        {"a 5 MB field", "N:" + std::string(5 << 20, '7') + ";T8=+1C;", 1, "",
         "Wczytano pomiarów: 1.\nPominięto bajtów: 5242882 "},
        {"a last row cut short", "N:7;T8=+1C;N:8;Time:12:00:00;T1=+2", 2, "N:7",
         "Wczytano pomiarów: 2.\nPominięto bajtów: 5 "},
    };
    // The 5 MB field is 5242880 digits plus "N:", hence 5242882 bytes skipped; its cell stays
    // empty, yet the row still counts because of its T8.
    for (const auto& r : readable) {
        const wxString path = write("readable.txt", r.content);
        SetFileChooser([&](const FileRequest&) { return Choice{true, path}; });
        ModalAnswers answers;
        ClickTool(1004);
        if (r.said) {
            ASSERT_EQ(answers.Seen().size(), 1u) << r.name;
            EXPECT_EQ(answers.Seen()[0].caption, "Informacja") << r.name;
            EXPECT_TRUE(answers.Seen()[0].message.StartsWith(wxString::FromUTF8(r.said)))
                << r.name << ": " << answers.Seen()[0].message;
            EXPECT_TRUE(answers.Seen()[0].message.EndsWith(path)) << r.name;
        } else {
            EXPECT_TRUE(answers.Seen().empty()) << r.name;
        }
        EXPECT_EQ(Model().RowsInUse(), r.count) << r.name;
        // Compared as raw bytes, since one case expects a cell that is not valid UTF-8.
        EXPECT_EQ(Model().CellBytes(0, 0), r.firstCell) << r.name;
    }
    // The row cut short (the last file), on the screen as the others.
    EXPECT_EQ(Controls().grid->GetCellValue(1, 0), "N:8");
    EXPECT_EQ(Controls().grid->GetCellValue(1, 1), "Time:12:00:00");
    // "T1=+2" has no closing semicolon, so it is left out of its cell and makes up the 5 bytes
    // reported as skipped.
    EXPECT_EQ(Controls().grid->GetCellValue(1, 2), "");
    // The last chooser refers to a path that ended with the loop, so it must not stay in place.
    SetFileChooser({});
}
