// Alarms as the user meets them: set in their dialog, kept in the
// configuration file, and seen on the table, the chart, the notice and the
// title as the simulator's readings cross a limit.
#include "FrameFixture.h"
#include "LinkTestSupport.h"
#include "MailServers.h"
#include "RecordingTestSupport.h"
#include "ScreenGrab.h"
#include "alarms/AlarmActions.h"
#include "alarms/AlarmCommands.h"
#include "audit/AuditTrail.h"
#include "chart/ChartPlan.h"
#include "services/ProgramAlarms.h"
#include "services/ProgramConfig.h"
#include "sim/PtyThermometer.h"
#include "store/CsvFile.h"
#include "toolkit/Boxes.h"
#include "views/AcknowledgeDialog.h"
#include "views/AlarmDialog.h"
#include "views/AlarmLogDialog.h"
#include "views/AuditTrailDialog.h"
#include "views/ChartView.h"
#include "views/NotifyPanel.h"
#include "views/Wykresy.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/infobar.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

using namespace dazod8o;
using namespace dazod8o::testing_support;
namespace fs = std::filesystem;

namespace {

bool Reddish(const wxColour& c) {
    // Little green and blue are asked for as well as much red, so white and grey pixels do not
    // count.
    return c.Red() > 120 && c.Green() < 90 && c.Blue() < 90;
}

int PixelsWhere(const wxImage& image, const wxRect& rect,
                const std::function<bool(const wxColour&)>& which) {
    // Cutting the rectangle to the image keeps the reads inside it; one that lies wholly outside
    // counts 0. GetBottom and GetRight name the last pixel within, so that row and column are left
    // out.
    const wxRect inside = rect.Intersect(wxRect(image.GetSize()));
    int count = 0;
    for (int y = inside.y; y < inside.GetBottom(); ++y)
        for (int x = inside.x; x < inside.GetRight(); ++x)
            count += which(PixelAt(image, x, y));
    return count;
}

SimOptions Steady() {
    // Without a swing every reading is the same, so a limit can be placed on a known side of it.
    SimOptions options;
    options.amplitude = 0; // T1 reads +21.5, T2 +22.0
    return options;
}

class AlarmsWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(started);
        fs::remove(ProgramConfigPath());
        fs::remove(DefaultAlarmLogPath());
    }
    void TearDown() override {
        fs::remove(ProgramConfigPath());
        MainWindowTest::TearDown();
        device.Stop();
    }
    wxInfoBarGeneric* Notice() { return FindWindows<wxInfoBarGeneric>(frame).at(0); }
    void MeasureOnce(int count) {
        ClickTool(1001);
        ASSERT_TRUE(RunUntil([&] { return Model().RowsInUse() == count; }, 3000));
        RunFor(100);
    }

    PtyThermometer device{Steady()};
    // Members are set up in the order they are declared: the device has to be running before com1
    // asks for its path.
    bool started = device.Start();
    ComMapping com1{1, device.SlavePath()};
};

} // namespace

TEST_F(AlarmsWindowTest, AHighLimitBelowTheReadingIsSeenEverywhereWithinOneReading) {
    ClickTool(1000);
    ASSERT_TRUE(RunUntil([this] { return PortOpen(); }, 2000));
    MeasureOnce(1);
    EXPECT_FALSE(Notice()->IsShown());
    EXPECT_EQ(frame->GetTitle(), "Dazod8O");

    // T1's high limit set in the dialog, below the thermometer's 21.5.
    AlarmDialog dialog(frame, frame->Alarms().Settings());
    dialog.SensorOn(0)->SetValue(true);
    dialog.High(0)->SetValue("21.0");
    ASSERT_TRUE(dialog.Accept()) << Utf8(dialog.Problem());
    ASSERT_TRUE(frame->Alarms().Apply(dialog.Settings()));
    MeasureOnce(2);

    // The notice, without a box, and the title.
    EXPECT_TRUE(Notice()->IsShown());
    EXPECT_EQ(Utf8(frame->Alarms().NoticeText()),
              "ALARM: T1: 21.5 °C powyżej górnej granicy 21.0 °C");
    EXPECT_EQ(Utf8(frame->GetTitle()), "ALARM – Dazod8O");

    // The table: T1's cells red, T2's not, the earlier row too (it reads 21.5).
    const wxImage cells = ScreenOf(Controls().grid->GetGridWindow());
    for (int row : {0, 1}) {
        EXPECT_GT(PixelsWhere(cells, Controls().grid->CellToRect(row, 2), Reddish), 5) << row;
        EXPECT_EQ(PixelsWhere(cells, Controls().grid->CellToRect(row, 3), Reddish), 0) << row;
    }

    // The chart: a dashed line in T1's colour at 21.0, rings on the points.
    Model().SetSensorMask(0x3);
    Controls().notebook->SetSelection(1);
    Controls().chartPanel->Refresh();
    RunFor(200);
    const ChartPlan* plan = frame->Chart()->Plan();
    ASSERT_NE(plan, nullptr);
    const int y = ValueY(*plan, 21.0f);
    const wxImage chart = ScreenOf(Controls().chartPanel);
    const wxColour t1 = SensorColour(0);
    const int width = plan->xAxisEnd.x - plan->chartOrigin.x;
    int onLine = 0;
    for (int x = plan->chartOrigin.x; x < plan->xAxisEnd.x; ++x)
        for (int dy = -1; dy <= 1; ++dy) {
            const wxColour c = PixelAt(chart, x, y + dy);
            if (std::abs(c.Red() - t1.Red()) < 40 && std::abs(c.Green() - t1.Green()) < 40 &&
                std::abs(c.Blue() - t1.Blue()) < 40) {
                ++onLine;
                break;
            }
        }
    EXPECT_GT(onLine, width / 4) << "a line";
    EXPECT_LT(onLine, width * 9 / 10) << "with gaps";

    // The alarm log has its start.
    frame->Alarms().DrainLog();
    const std::string log = ReadAll(DefaultAlarmLogPath());
    EXPECT_EQ(log.rfind(kAlarmLogHeader, 0), 0u) << log;
    EXPECT_NE(log.find(",T1,21.5,21.0,początek,górna granica\r\n"), std::string::npos) << log;

    // Under a limit above it, the next reading ends the alarm.
    AlarmSettings higher = dialog.Settings();
    higher.sensors[0].high = 300;
    frame->Alarms().Apply(higher);
    EXPECT_EQ(Utf8(frame->GetTitle()), "ALARM – Dazod8O");
    Controls().notebook->SetSelection(0);
    MeasureOnce(3);
    EXPECT_EQ(frame->GetTitle(), "Dazod8O");
    frame->Alarms().DrainLog();
    EXPECT_NE(ReadAll(DefaultAlarmLogPath()).find(",T1,21.5,30.0,koniec,górna granica\r\n"),
              std::string::npos);
}

// The notice acknowledged with the mouse, as a user does: its button goes
// with it, and the keys must not go with the focus it held.
TEST_F(AlarmsWindowTest, TheKeysStillWorkOnceTheNoticeIsAcknowledged) {
    ClickTool(1000);
    ASSERT_TRUE(RunUntil([this] { return PortOpen(); }, 2000));
    AlarmSettings settings;
    settings.sensors[0].high = 210; // below the thermometer's 21.5
    ASSERT_TRUE(frame->Alarms().Apply(settings));
    MeasureOnce(1);
    ASSERT_TRUE(Notice()->IsShown());
    WindowManager desktop;
    ASSERT_TRUE(desktop.Running());
    frame->Raise();
    ASSERT_TRUE(RunUntil([this] { return frame->IsActive(); }, 2000));

    // Its one button sits at its right end; who acknowledges is asked.
    const wxRect bar = Notice()->GetScreenRect();
    wxUIActionSimulator user;
    {
        ModalAnswers asked;
        user.MouseMove(bar.GetRight() - 40, bar.GetTop() + bar.GetHeight() / 2);
        RunFor(100);
        user.MouseClick();
        ASSERT_TRUE(RunUntil([this] { return !Notice()->IsShown(); }, 2000));
        RunFor(200);
        ASSERT_EQ(asked.Seen().size(), 1u);
        EXPECT_EQ(asked.Seen()[0].caption, wxString::FromUTF8("Przyjęcie alarmu do wiadomości"));
    }

    std::size_t pageChanges = 0;
    Controls().notebook->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [&](wxNotebookEvent& event) {
        ++pageChanges;
        event.Skip();
    });
    user.Char('2', wxMOD_CONTROL);
    RunUntil([] { return Controls().notebook->GetSelection() == 1; }, 3000);
    RunFor(300);
    EXPECT_EQ(Controls().notebook->GetSelection(), 1);
    EXPECT_EQ(pageChanges, 1u);
    {
        ModalAnswers answers;
        answers.Queue(wxID_CANCEL);
        user.Char('L', wxMOD_CONTROL);
        RunUntil([&] { return !answers.Seen().empty(); }, 3000);
        RunFor(300);
        ASSERT_EQ(answers.Seen().size(), 1u);
        EXPECT_EQ(answers.Seen()[0].caption, "Alarmy");
    }
    user.Char(WXK_F5);
    EXPECT_TRUE(RunUntil([&] { return Model().RowsInUse() == 2; }, 3000));
}

TEST_F(AlarmsWindowTest, TheDialogRefusesWhatDoesNotReadAndNamesTheField) {
    // An empty problem marks the case that is accepted. The last case has the sensor off and still
    // fails: its fields have to be readable even when they are not used.
    const struct {
        const char* low;
        const char* high;
        bool on;
        const char* hysteresis;
        const char* missing;
        const char* problem;
    } cases[] = {
        {"abc", "", true, "0.5", "3",
         "T1, dolna granica: wpisz liczbę z najwyżej jednym miejscem po przecinku, np. 25.5"},
        {"", "25.55", true, "0.5", "3",
         "T1, górna granica: wpisz liczbę z najwyżej jednym miejscem po przecinku, np. 25.5"},
        {"30", "20", true, "0.5", "3", "T1: dolna granica musi być mniejsza od górnej."},
        {"", "", true, "0.5", "3", "T1: włączony czujnik potrzebuje dolnej lub górnej granicy"},
        {"", "25", true, "-1", "3", "Histereza: wpisz liczbę nieujemną, np. 0.5"},
        {"", "25", true, "0.5", "trzy", "Brak odczytu: wpisz liczbę całkowitą od 0"},
        {"", "25,5", true, "1,0", "2", ""},
        {"x", "y", false, "0.5", "3",
         "T1, dolna granica: wpisz liczbę z najwyżej jednym miejscem "
         "po przecinku, np. 25.5"},
    };
    for (const auto& c : cases) {
        // A new dialog for each case keeps the texts and the problem of the one before out of it.
        AlarmDialog dialog(frame, AlarmSettings{});
        dialog.SensorOn(0)->SetValue(c.on);
        dialog.Low(0)->SetValue(wxString::FromUTF8(c.low));
        dialog.High(0)->SetValue(wxString::FromUTF8(c.high));
        dialog.Hysteresis()->SetValue(wxString::FromUTF8(c.hysteresis));
        dialog.Missing()->SetValue(wxString::FromUTF8(c.missing));
        EXPECT_EQ(dialog.Accept(), *c.problem == 0) << c.problem;
        EXPECT_EQ(Utf8(dialog.Problem()), c.problem);
        if (*c.problem == 0) {
            // Both fields were typed with a comma: "25,5" becomes 255 tenths and "1,0" becomes 10.
            EXPECT_EQ(*dialog.Settings().sensors[0].high, 255);
            EXPECT_EQ(dialog.Settings().hysteresisTenths, 10);
            EXPECT_EQ(dialog.Settings().missingReadings, 2);
        }
    }
}

TEST_F(AlarmsWindowTest, SettingsSurviveARestartAndAHandWrittenFileIsRead) {
    AlarmSettings settings;
    settings.sensors[4].low = -185;
    settings.sound = false;
    settings.command = "/usr/bin/logger -t dazod8o";
    ASSERT_TRUE(frame->Alarms().Apply(settings));
    const std::string written = ReadAll(ProgramConfigPath());
    EXPECT_NE(written.find("[Alarmy]"), std::string::npos) << written;
    EXPECT_NE(written.find("T5_min=-18.5"), std::string::npos) << written;

    // A new window reads them back.
    frame->Destroy();
    wxTheApp->ProcessIdle();
    frame = ShowMainWindow();
    RunFor(20);
    EXPECT_EQ(*frame->Alarms().Settings().sensors[4].low, -185);
    EXPECT_EQ(frame->Alarms().Settings().command, "/usr/bin/logger -t dazod8o");
    EXPECT_FALSE(frame->Alarms().Settings().sound);

    // As an administrator prepares it.
    std::ofstream(ProgramConfigPath(), std::ios::trunc)
        << "[Alarmy]\nT2_max=8.0\nT2_min=2,0\nhistereza=\nbrak_odczytu=5\nmilczenie=600\n"
           "dzwiek=1\npolecenie=\n";
    wxString error;
    const AlarmSettings prepared = ReadAlarmSettings(&error);
    EXPECT_TRUE(error.empty()) << Utf8(error);
    EXPECT_EQ(*prepared.sensors[1].high, 80);
    EXPECT_EQ(*prepared.sensors[1].low, 20);
    EXPECT_FALSE(prepared.sensors[4].On());
    EXPECT_EQ(prepared.missingReadings, 5);
    EXPECT_EQ(prepared.silenceSeconds, 600);

    std::ofstream(ProgramConfigPath(), std::ios::trunc) << "[Alarmy]\nT1_max=gorąco\nT2_min=1\n";
    const AlarmSettings broken = ReadAlarmSettings(&error);
    EXPECT_EQ(Utf8(error), "Ustawienia alarmów: pominięto, czego nie można odczytać; reszta "
                           "działa.\nPlik: " +
                               ProgramConfigPath().u8string() +
                               "\nT1_max = „gorąco”: wpisz liczbę z najwyżej jednym miejscem po "
                               "przecinku, np. 25.5");
    EXPECT_FALSE(broken.sensors[0].On());
    EXPECT_EQ(*broken.sensors[1].low, 10);
}

namespace {

// The window made again, as at the program's start, with the file as it is.
void Restart(wxWeakRef<Dazod8OFrame>& frame) {
    frame->Destroy();
    wxTheApp->ProcessIdle();
    frame = ShowMainWindow();
    RunFor(200);
}

// The settings file as an administrator prepares it, before the program
// ever ran for this user.
void PrepareSettingsFile(const std::string& text) {
    fs::create_directories(ProgramConfigPath().parent_path());
    std::ofstream(ProgramConfigPath(), std::ios::trunc) << text;
}

std::string NoticeHead() {
    return "Ustawienia alarmów: pominięto, czego nie można odczytać; reszta działa.\nPlik: " +
           ProgramConfigPath().u8string() + "\n";
}

// The processes whose command line holds `marker` (zombies have none).
int ProcessesWith(const std::string& marker) {
    int found = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::string line = ReadAll(entry.path() / "cmdline");
        std::replace(line.begin(), line.end(), '\0', ' ');
        found += line.find(marker) != std::string::npos;
    }
    return found;
}

} // namespace

// The campaign's mistyped settings: what reads works (T2 alarms at once),
// what does not is named in one notice under the toolbar and no box; the
// dialog shows the administrator's text beside why, and OK keeps it.
TEST_F(AlarmsWindowTest, AMistypedSettingIsNamedOnceTheRestWorksAndTheFileKeepsItsText) {
    PrepareSettingsFile(
        "# przygotował administrator\n[Alarmy]\nT1_max=8.0 °C\nT2_max=21.0\ndzwiek=tak\n");
    ModalAnswers boxes;
    Restart(frame);
    EXPECT_TRUE(boxes.Seen().empty());
    EXPECT_TRUE(TakeLoggedErrors().empty());
    EXPECT_EQ(frame->Alarms().NoticesShown(), 1);
    EXPECT_TRUE(Notice()->IsShown());
    const std::string notice =
        NoticeHead() +
        "T1_max = „8.0 °C”: wpisz liczbę z najwyżej jednym miejscem po przecinku, np. 25.5\n"
        "dzwiek = „tak”: wpisz 1 (włączony) lub 0 (wyłączony)";
    EXPECT_EQ(Utf8(frame->Alarms().NoticeText()), notice);
    EXPECT_FALSE(frame->Alarms().Settings().sensors[0].On());
    EXPECT_EQ(*frame->Alarms().Settings().sensors[1].high, 210);
    EXPECT_TRUE(frame->Alarms().Settings().sound);

    ClickTool(1000);
    ASSERT_TRUE(RunUntil([this] { return PortOpen(); }, 2000));
    MeasureOnce(1);
    // What did not read stays until the notice is closed: the alarm is
    // added below it.
    EXPECT_EQ(Utf8(frame->Alarms().NoticeText()),
              notice + "\nALARM: T2: 22.0 °C powyżej górnej granicy 21.0 °C");
    EXPECT_EQ(frame->Alarms().NoticesShown(), 2);

    // The dialog: the file's text in its field, why beside it; OK untouched
    // keeps the administrator's lines.
    {
        AlarmDialog dialog(frame, frame->Alarms().Settings(), frame->Alarms().Faults());
        EXPECT_EQ(Utf8(dialog.High(0)->GetValue()), "8.0 °C");
        EXPECT_TRUE(dialog.SensorOn(0)->GetValue());
        EXPECT_EQ(Utf8(dialog.NoteBeside("T1_max")),
                  "w pliku T1_max = „8.0 °C”, pominięte: wpisz liczbę z najwyżej jednym miejscem "
                  "po przecinku, np. 25.5");
        EXPECT_EQ(Utf8(dialog.NoteBeside("dzwiek")),
                  "w pliku dzwiek = „tak”, pominięte: wpisz 1 (włączony) lub 0 (wyłączony)");
        EXPECT_EQ(Utf8(dialog.NoteBeside("T2_max")), "");
        dialog.Silence()->SetValue("60");
        ASSERT_TRUE(dialog.Accept()) << Utf8(dialog.Problem());
        EXPECT_EQ(dialog.Kept(), (std::set<std::string>{"T1_max", "dzwiek"}));
        ASSERT_TRUE(frame->Alarms().Apply(dialog.Settings(), dialog.Kept()));
    }
    std::string written = ReadAll(ProgramConfigPath());
    EXPECT_EQ(written.rfind("# przygotował administrator\n[Alarmy]\nT1_max=8.0 °C\nT2_max=21.0\n"
                            "dzwiek=tak\n",
                            0),
              0u)
        << written;
    EXPECT_NE(written.find("milczenie=60\n"), std::string::npos) << written;
    EXPECT_EQ(frame->Alarms().Faults().size(), 2u);

    // A field the user sets is written.
    {
        AlarmDialog dialog(frame, frame->Alarms().Settings(), frame->Alarms().Faults());
        dialog.High(0)->SetValue("8.0");
        ASSERT_TRUE(dialog.Accept()) << Utf8(dialog.Problem());
        EXPECT_EQ(dialog.Kept(), (std::set<std::string>{"dzwiek"}));
        ASSERT_TRUE(frame->Alarms().Apply(dialog.Settings(), dialog.Kept()));
    }
    written = ReadAll(ProgramConfigPath());
    EXPECT_NE(written.find("[Alarmy]\nT1_max=8.0\nT2_max=21.0\ndzwiek=tak\n"), std::string::npos)
        << written;
    EXPECT_EQ(*frame->Alarms().Settings().sensors[0].high, 80);
    ASSERT_EQ(frame->Alarms().Faults().size(), 1u);
    EXPECT_EQ(frame->Alarms().Faults()[0].key, "dzwiek");
    EXPECT_TRUE(boxes.Seen().empty());
}

// A file of a bad form (the README's quoted command, a group twice, a line
// without a key): one Polish notice, no assertion (the test host fails on
// any) and no box; values as written.
TEST_F(AlarmsWindowTest, AFileOfABadFormGivesOneNoticeAndNoAssertionOrBox) {
    PrepareSettingsFile("[Alarmy]\npolecenie=\"/path with blanks/x\" arg $HOME $(LANG) C:\\x\\n\n"
                        "[MQTT]\nadres=mqtt://127.0.0.1\n[Alarmy]\nT1_max=30.0\n=5\n");
    ModalAnswers boxes;
    Restart(frame);
    EXPECT_TRUE(boxes.Seen().empty());
    EXPECT_TRUE(TakeLoggedErrors().empty());
    EXPECT_EQ(frame->Alarms().NoticesShown(), 1);
    EXPECT_EQ(Utf8(frame->Alarms().NoticeText()),
              NoticeHead() +
                  "wiersz 5: grupa [Alarmy] po raz drugi – jej klucze odczytano razem z pierwszą\n"
                  "wiersz 7: „=5” – brak nazwy klucza; wiersz pominięty\n"
                  "Polecenie alarmu nie da się uruchomić: /path with blanks/x – nie ma takiego "
                  "programu.");
    EXPECT_EQ(frame->Alarms().Settings().command,
              "\"/path with blanks/x\" arg $HOME $(LANG) C:\\x\\n");
    EXPECT_EQ(*frame->Alarms().Settings().sensors[0].high, 300);
    AlarmDialog dialog(frame, frame->Alarms().Settings(), frame->Alarms().Faults(),
                       CommandProblem(frame->Alarms().Settings().command));
    EXPECT_EQ(Utf8(dialog.CommandNote()), "Nie da się uruchomić: nie ma takiego programu.");

    // The program's own handler in a build for users: a line on standard
    // error, never a box.
    const int before = LoggedAssertions();
    wxAssertHandler_t testHandler = wxSetAssertHandler(LoggedAssertion);
    wxFAIL_MSG("sprawdzenie");
    wxSetAssertHandler(testHandler);
    EXPECT_EQ(LoggedAssertions(), before + 1);
    EXPECT_TRUE(boxes.Seen().empty());
}

// A command that cannot start is told on the notice and in the alarm log;
// one that hangs ends with the window.
TEST_F(AlarmsWindowTest, ACommandThatCannotStartIsToldAndAHangingOneEndsWithTheWindow) {
    ClickTool(1000);
    ASSERT_TRUE(RunUntil([this] { return PortOpen(); }, 2000));
    AlarmSettings settings;
    settings.sensors[0].high = 210; // below the thermometer's 21.5
    settings.command = "/nie/ma/programu --sms";
    ASSERT_TRUE(frame->Alarms().Apply(settings));
    MeasureOnce(1);
    const std::string told = "ALARM: T1: 21.5 °C powyżej górnej granicy 21.0 °C\n"
                             "Polecenie alarmu nie zostało uruchomione: /nie/ma/programu – nie ma "
                             "takiego programu.";
    EXPECT_TRUE(RunUntil([&] { return Utf8(frame->Alarms().NoticeText()) == told; }, 3000))
        << Utf8(frame->Alarms().NoticeText());
    frame->Alarms().DrainLog();
    EXPECT_NE(ReadAll(DefaultAlarmLogPath())
                  .find(",T1,21.5,21.0,polecenie nie uruchomione: /nie/ma/programu – nie ma "
                        "takiego programu,górna granica\r\n"),
              std::string::npos)
        << ReadAll(DefaultAlarmLogPath());

    const fs::path script = fs::temp_directory_path() / "dazod8o okno zawieszone.sh";
    std::ofstream(script) << "#!/bin/sh\nsleep 1000 &\nwhile :; do sleep 0.2; done\n";
    fs::permissions(script, fs::perms::owner_all);
    frame->Alarms().Apply({});
    settings.command = "\"" + script.string() + "\"";
    ASSERT_TRUE(frame->Alarms().Apply(settings));
    MeasureOnce(2);
    EXPECT_TRUE(RunUntil([&] { return ProcessesWith(script.string()) > 0; }, 3000));
    Restart(frame); // the window's end ends the command
    EXPECT_EQ(ProcessesWith(script.string()), 0);
    fs::remove(script);
}

// The window tells a limit crossed by e-mail and web hook, as the
// alarms' dialog set them; the key acknowledges from anywhere, once, in
// the log; the alarm still on when the window closes ends in the log; and
// "Dziennik alarmów…" shows it all, newest first.
TEST_F(AlarmsWindowTest, AnAlarmIsMailedAcknowledgedByTheKeyAndEndsWithTheWindow) {
    const fs::path folder =
        fs::temp_directory_path() / ("dazod8o-mail-" + std::to_string(getpid()));
    fs::create_directories(folder);
    PythonServer smtp(kSmtpServerScript, folder, "smtp");
    PythonServer hook(kHookServerScript, folder, "hook");
    ASSERT_TRUE(smtp.Start());
    ASSERT_TRUE(hook.Start());
    NotifySettings notify;
    notify.smtp = "smtp://127.0.0.1:" + std::to_string(smtp.Port());
    notify.from = "chlodnia@apteka.pl";
    notify.to = {"jan@apteka.pl"};
    notify.webhook = "http://127.0.0.1:" + std::to_string(hook.Port()) + "/alarm";
    notify.ntfy = true;
    ASSERT_TRUE(frame->Notifications().Apply(notify));
    ClickTool(1000);
    ASSERT_TRUE(RunUntil([this] { return PortOpen(); }, 2000));
    AlarmSettings settings;
    settings.sensors[0].high = 210; // below the thermometer's 21.5
    settings.sound = false;
    ASSERT_TRUE(frame->Alarms().Apply(settings));
    MeasureOnce(1);
    ASSERT_TRUE(
        RunUntil([&] { return smtp.Taken().size() == 1 && hook.Taken().size() == 1; }, 10000));
    EXPECT_EQ(DecodedMail(smtp.Taken()[0], folder).first,
              "Alarm: T1 21,5 °C, górna granica 21,0 °C");
    // ntfy: plain text with its title as an encoded word.
    EXPECT_NE(hook.Taken()[0].find("Title: =?UTF-8?B?"), std::string::npos) << hook.Taken()[0];
    EXPECT_NE(hook.Taken()[0].find("Czujnik: T1"), std::string::npos) << hook.Taken()[0];

    // Ctrl+K from the chart page: one dialog, one acknowledgement.
    WindowManager desktop;
    ASSERT_TRUE(desktop.Running());
    frame->Raise();
    ASSERT_TRUE(RunUntil([this] { return frame->IsActive(); }, 2000));
    Controls().notebook->SetSelection(1);
    RunFor(200);
    Controls().chartPanel->SetFocus();
    {
        ModalAnswers asked;
        wxUIActionSimulator().Char('K', wxMOD_CONTROL);
        RunUntil([&] { return !asked.Seen().empty(); }, 3000);
        RunFor(300);
        ASSERT_EQ(asked.Seen().size(), 1u);
        EXPECT_EQ(asked.Seen()[0].caption, wxString::FromUTF8("Przyjęcie alarmu do wiadomości"));
    }
    EXPECT_FALSE(Notice()->IsShown());
    EXPECT_EQ(frame->Alarms().Keeper().Unacknowledged(), 0);
    {
        ModalAnswers none; // nothing waits: the key asks nothing
        wxUIActionSimulator().Char('K', wxMOD_CONTROL);
        RunFor(500);
        EXPECT_TRUE(none.Seen().empty());
    }
    ASSERT_TRUE(RunUntil([&] { return smtp.Taken().size() == 2; }, 10000));
    EXPECT_EQ(DecodedMail(smtp.Taken()[1], folder).first,
              "Alarm przyjęty do wiadomości: T1, górna granica (" + SystemUserName() + ")");

    // The alarm log as the dialog shows it, newest first.
    frame->Alarms().DrainLog();
    {
        AlarmLogDialog log(frame, DefaultAlarmLogPath(), Model().Names());
        ASSERT_TRUE(RunUntil([&] { return log.Loaded(); }, 5000));
        ASSERT_EQ(log.List()->GetItemCount(), 2);
        EXPECT_EQ(log.List()->GetItemText(0, 2),
                  wxString::FromUTF8("potwierdzenie: " + SystemUserName()));
        EXPECT_EQ(log.List()->GetItemText(1, 2), wxString::FromUTF8("początek"));
        log.SensorChoice()->SetSelection(2); // T2: nothing
        log.ShowRows();
        EXPECT_EQ(log.List()->GetItemCount(), 0);
    }

    // The window goes with the alarm on: its end is in the log.
    frame->Close(true);
    RunUntil([this] { return !frame; }, 5000);
    const std::string lines = ReadAll(DefaultAlarmLogPath());
    EXPECT_NE(lines.find(",koniec (program zamknięty),górna granica\r\n"), std::string::npos)
        << lines;
    // The audit trail of this run: the alarm, its acknowledgement by whom,
    // its end and the window's, each once.
    const std::string trail = ReadAll(DefaultAlarmLogPath().parent_path() / "dziennik.csv");
    std::map<std::string, int> events;
    std::string acknowledged;
    const std::size_t started = trail.rfind(",start programu,");
    ASSERT_NE(started, std::string::npos) << trail;
    const std::string run = trail.substr(trail.rfind('\n', started) + 1);
    for (std::string_view line : CsvLines(run)) {
        AuditLine read;
        if (!ReadAuditLine(line, read))
            continue;
        ++events[read.event];
        if (read.event == audit::kAlarmAcknowledged)
            acknowledged = read.details;
    }
    EXPECT_EQ(events[audit::kAlarmStart], 1) << trail;
    EXPECT_EQ(events[audit::kAlarmAcknowledged], 1) << trail;
    EXPECT_EQ(events[audit::kAlarmEnd], 1) << trail;
    EXPECT_EQ(events[audit::kEnd], 1) << trail;
    EXPECT_NE(acknowledged.find("kto: " + SystemUserName()), std::string::npos) << acknowledged;
    fs::remove_all(folder);
}

// "Dziennik zdarzeń…" by its key: one dialog; the trail newest first, its
// chain checked at the top, filtered by kind.
TEST_F(AlarmsWindowTest, TheAuditTrailOpensByItsKeyCheckedAndFiltered) {
    WindowManager desktop;
    ASSERT_TRUE(desktop.Running());
    frame->Raise();
    ASSERT_TRUE(RunUntil([this] { return frame->IsActive(); }, 2000));
    AlarmSettings limits = frame->Alarms().Settings();
    limits.sensors[0].high = 210;
    ASSERT_TRUE(frame->Alarms().Apply(limits));
    {
        ModalAnswers asked;
        wxUIActionSimulator().Char('D', wxMOD_CONTROL | wxMOD_SHIFT);
        RunUntil([&] { return !asked.Seen().empty(); }, 3000);
        RunFor(300);
        ASSERT_EQ(asked.Seen().size(), 1u);
        EXPECT_EQ(asked.Seen()[0].caption, wxString::FromUTF8("Dziennik zdarzeń"));
    }
    const fs::path trail = DefaultAlarmLogPath().parent_path() / "dziennik.csv";
    ASSERT_TRUE(
        RunUntil([&] { return ReadAll(trail).find("start programu") != std::string::npos; }, 3000));
    AuditTrailDialog dialog(frame, trail);
    ASSERT_TRUE(RunUntil([&] { return dialog.Loaded(); }, 5000));
    EXPECT_EQ(dialog.Checked(), wxString::FromUTF8("Łańcuch skrótów: nienaruszony"));
    ASSERT_GT(dialog.List()->GetItemCount(), 0);
    EXPECT_EQ(dialog.List()->GetItemText(dialog.List()->GetItemCount() - 1, 1),
              wxString::FromUTF8("start programu")); // the oldest last
    dialog.KindChoice()->SetSelection(6);            // the program's starts and ends
    dialog.ShowRows();
    for (long i = 0; i < dialog.List()->GetItemCount(); ++i) {
        const wxString event = dialog.List()->GetItemText(i, 1);
        EXPECT_TRUE(event == wxT("start programu") || event == wxT("koniec programu") ||
                    event == wxT("przerwane uruchomienie"))
            << event;
    }
}

// "Wyślij próbne powiadomienie" sends one message at once by what the
// fields say, before they are kept, and shows what the server answered.
TEST_F(AlarmsWindowTest, TheTestButtonSendsOneMessageAndShowsTheServersAnswer) {
    const fs::path folder =
        fs::temp_directory_path() / ("dazod8o-test-" + std::to_string(getpid()));
    fs::create_directories(folder);
    PythonServer smtp(kSmtpServerScript, folder, "smtp");
    ASSERT_TRUE(smtp.Start());
    AlarmDialog dialog(frame, frame->Alarms().Settings(), {}, {}, &frame->Notifications());
    NotifyPanel* panel = dialog.Notifications();
    ASSERT_NE(panel, nullptr);
    panel->Smtp()->SetValue("smtp://127.0.0.1:" + std::to_string(smtp.Port()));
    panel->From()->SetValue("chlodnia@apteka.pl");
    panel->To()->SetValue("jan@apteka.pl, ewa@apteka.pl");
    wxCommandEvent press(wxEVT_BUTTON, panel->TestButton()->GetId());
    press.SetEventObject(panel->TestButton());
    panel->TestButton()->GetEventHandler()->ProcessEvent(press);
    ASSERT_TRUE(RunUntil([&] { return panel->TestAnswer().Contains("250"); }, 10000))
        << panel->TestAnswer();
    EXPECT_EQ(Utf8(panel->TestAnswer()), "e-mail: wysłano (250 OK zapisano 1)");
    RunFor(300);
    ASSERT_EQ(smtp.Taken().size(), 1u);
    EXPECT_EQ(smtp.Taken()[0].rfind("X-Envelope-To: jan@apteka.pl,ewa@apteka.pl\r\n", 0), 0u);
    // Nothing kept until OK.
    EXPECT_FALSE(frame->Notifications().Settings().Mail());
    fs::remove_all(folder);
}

// The notice's button is reached with Tab from every page, as a user
// without a mouse reaches it.
TEST_F(AlarmsWindowTest, TabReachesTheNoticesButtonFromEveryPage) {
    ClickTool(1000);
    ASSERT_TRUE(RunUntil([this] { return PortOpen(); }, 2000));
    AlarmSettings settings;
    settings.sensors[0].high = 210;
    settings.sound = false;
    ASSERT_TRUE(frame->Alarms().Apply(settings));
    MeasureOnce(1);
    ASSERT_TRUE(Notice()->IsShown());
    WindowManager desktop;
    ASSERT_TRUE(desktop.Running());
    frame->Raise();
    ASSERT_TRUE(RunUntil([this] { return frame->IsActive(); }, 2000));
    wxWindow* button = nullptr; // the one shown: the notice's own close button is hidden
    for (wxButton* child : FindWindows<wxButton>(Notice()))
        if (child->IsShown())
            button = child;
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetLabel(), wxString::FromUTF8("Przyjmuję do wiadomości"));
    wxUIActionSimulator keyboard;
    for (int page = 0; page < 3; ++page) {
        Controls().notebook->SetSelection(static_cast<std::size_t>(page));
        RunFor(200);
        Controls().notebook->GetPage(static_cast<std::size_t>(page))->SetFocus();
        wxWindow* start = Controls().notebook->GetPage(static_cast<std::size_t>(page));
        for (wxWindow* child : start->GetChildren())
            if (child->AcceptsFocus()) {
                child->SetFocus();
                break;
            }
        RunFor(100);
        int presses = 0;
        while (wxWindow::FindFocus() != button && presses < 80) {
            keyboard.Char(WXK_TAB);
            RunFor(40);
            ++presses;
        }
        EXPECT_EQ(wxWindow::FindFocus(), button) << "page " << page << " after " << presses;
        // And on past it, and back: one press each way.
        keyboard.Char(WXK_TAB);
        RunFor(80);
        wxWindow* after = wxWindow::FindFocus();
        EXPECT_TRUE(after != nullptr && after != Notice() && after->GetParent() != Notice())
            << "page " << page << ": Tab stays on the notice";
        keyboard.Char(WXK_TAB, wxMOD_SHIFT);
        RunFor(80);
        EXPECT_EQ(wxWindow::FindFocus(), button) << "page " << page << ": Shift+Tab";
    }
}

// Every text of the log is seen whole: each column as wide as its texts,
// the dialog grown to show them all; a comment wider than the screen is
// cut in its column, not pushing the others out, and a click on its entry
// shows it whole; room gained goes to the event.
TEST_F(AlarmsWindowTest, TheLogShowsEveryTextWholeAndGivesTheRoomToTheEvent) {
    const fs::path log =
        fs::temp_directory_path() / ("dazod8o-test-log-" + std::to_string(getpid()) + ".csv");
    // Fits beside the other columns on the tests' 1280 pixels.
    const std::string door = "potwierdzenie: Katarzyna Nowak – drzwi chłodni niedomknięte";
    std::string comment = "drzwi chłodni zostały niedomknięte po porannej dostawie";
    while (comment.size() < 400)
        comment += ", sprawdzono ponownie";
    const std::string acknowledged = "potwierdzenie: Katarzyna Wiśniewska-Nowak – " + comment;
    std::ofstream(log, std::ios::binary)
        << "czas,numer,czujnik,wartosc,granica,zdarzenie,rodzaj\r\n"
           "2027-01-04 22:44:44.000,17,T1,21.5,8.0,początek,górna granica\r\n"
           "2027-01-04 22:45:10.000,17,T1,,8.0,"
        << door
        << ",górna granica\r\n"
           "2027-01-04 22:46:30.000,17,T1,,8.0,\""
        << acknowledged << "\",górna granica\r\n";
    WindowManager desktop;
    ASSERT_TRUE(desktop.Running());
    AlarmLogDialog dialog(frame, log, Model().Names());
    dialog.Show(true);
    ASSERT_TRUE(RunUntil([&] { return dialog.Loaded() && dialog.IsActive(); }, 5000));
    RunFor(300);
    wxListCtrl* list = dialog.List();
    ASSERT_EQ(list->GetItemCount(), 3);
    ASSERT_EQ(list->GetItemText(0, 2), wxString::FromUTF8(acknowledged));
    ASSERT_EQ(list->GetItemText(1, 2), wxString::FromUTF8(door));
    int all = 0;
    for (int column = 0; column < list->GetColumnCount(); ++column) {
        wxListItem header;
        header.SetMask(wxLIST_MASK_TEXT);
        list->GetColumn(column, header);
        int widest = list->GetTextExtent(header.GetText()).x;
        for (int row = column == 2 ? 1 : 0; row < list->GetItemCount(); ++row)
            widest = std::max(widest, list->GetTextExtent(list->GetItemText(row, column)).x);
        EXPECT_GT(list->GetColumnWidth(column), widest) << Utf8(header.GetText());
        all += list->GetColumnWidth(column);
    }
    EXPECT_LE(all, list->GetClientSize().x) << "a column is beyond the right edge";
    EXPECT_LE(dialog.GetSize().x, wxDisplay(&dialog).GetClientArea().width);

    wxRect row;
    ASSERT_TRUE(list->GetItemRect(0, row));
    wxUIActionSimulator mouse;
    mouse.MouseMove(list->GetScreenPosition() + row.GetPosition() + wxPoint(40, row.height / 2));
    mouse.MouseClick();
    ASSERT_TRUE(RunUntil([&] { return !dialog.WholeEvent().empty(); }, 2000));
    wxString whole = dialog.WholeEvent();
    whole.Replace("\n", " ");
    EXPECT_EQ(Utf8(whole), acknowledged);

    const int event = list->GetColumnWidth(2), time = list->GetColumnWidth(0);
    dialog.SetSize(dialog.GetSize().x - 100, -1);
    RunUntil([&] { return list->GetColumnWidth(2) <= event - 100; }, 2000);
    EXPECT_EQ(list->GetColumnWidth(2), event - 100);
    EXPECT_EQ(list->GetColumnWidth(0), time);
    dialog.Show(false);
    fs::remove(log);
}
