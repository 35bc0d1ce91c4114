#include "ExtendedPageChecks.h"
#include "FrameFixture.h"
#include "LinkTestSupport.h"

#include "RecordingTestSupport.h"
#include "ScriptedChoosers.h"
#include "alarms/AlarmActions.h"
#include "audit/AuditTrail.h"
#include "extended/DeviceValues.h"
#include "recording/Recorder.h"
#include "services/ProgramRecording.h"
#include "sim/PtyThermometer.h"
#include "store/CsvFile.h"
#include "store/MeasurementFile.h"
#include "toolkit/Timery.h"
#include "views/WindowCommands.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

using namespace dazod8o;

namespace {

SimOptions DeviceAt(std::uint32_t baud) {
    SimOptions options;
    options.baud = baud;
    return options;
}

class ExtendedMode : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        Session().Values().switches = 0;
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        device->Stop();
    }
    // The device at `baud`, on COM `port`.
    void Plug(SimOptions options, int port = 1, SimTiming timing = {}) {
        mapping.reset(); // before the next one, whose name it would unset
        device = std::make_unique<PtyThermometer>(options, timing);
        ASSERT_TRUE(device->Start());
        mapping = std::make_unique<ComMapping>(port, device->SlavePath());
    }
    // The user clicks the extended page's tab.
    void SelectExtendedPage() {
        Controls().notebook->SetSelection(2);
        wxMouseEvent up(wxEVT_LEFT_UP);
        up.SetEventObject(Controls().notebook);
        Controls().notebook->GetEventHandler()->ProcessEvent(up);
    }
    bool ReadOutShown(int timeoutMs = 30000) {
        return RunUntil(
            [this] {
                return !Controls().versionText->GetValue().empty() && Session().Engine().IsIdle();
            },
            timeoutMs);
    }
    void Click(wxWindow* control, wxEventType type) {
        wxCommandEvent event(type, control->GetId());
        event.SetEventObject(control);
        if (auto* box = dynamic_cast<wxCheckBox*>(control))
            event.SetInt(box->GetValue());
        control->GetEventHandler()->ProcessEvent(event);
    }
    wxButton* ReadRefreshButton() {
        for (wxButton* button : FindWindows<wxButton>(frame))
            if (button->GetLabel() == wxString::FromUTF8("ODŚWIEŻENIE ODCZYTU"))
                return button;
        return nullptr;
    }
    std::vector<std::string> Commands() const {
        std::vector<std::string> commands;
        for (const SimRequest& request : device->Requests())
            commands.push_back(request.bytes);
        return commands;
    }
    bool CommandSent(const std::string& command) const {
        for (const std::string& sent : Commands())
            if (sent == command)
                return true;
        return false;
    }
    bool Seen(const ModalAnswers& answers, const char* text) {
        for (const SeenDialog& box : answers.Seen())
            if (box.message == wxString::FromUTF8(text))
                return true;
        return false;
    }

    std::unique_ptr<PtyThermometer> device;
    // Declared after `device` and so destroyed before it: the port's name goes before the terminal
    // it points to.
    std::unique_ptr<ComMapping> mapping;
};

const char* const kChanged = "Ustawienia zostały zmienione";

} // namespace

// A read-out that a reply does not fit (the cycle's weekday 9) waits in
// command mode. The window activated meanwhile returns the device to data
// mode; a click on the tab ends the link before the scan starts afresh.
TEST_F(ExtendedMode, AStuckReadOutEndsInDataModeAndTheTabStartsAfresh) {
    auto nothing = std::make_unique<ComMapping>(1, "/nonexistent/com1");
    SimOptions options = DeviceAt(1200);
    options.cycleWeekday = 9;
    Plug(options, 2);
    SelectExtendedPage();
    ASSERT_TRUE(RunUntil([this] { return CommandSent("ATS502>\r"); }, 20000));
    RunFor(1500);
    ASSERT_EQ(Commands().back(), "ATS502>\r"); // nothing more goes: it waits for a fitting line
    ASSERT_EQ(Session().Mode(), 3);
    ASSERT_FALSE(Session().Engine().IsIdle());

    Activate(false);
    ASSERT_TRUE(RunUntil([this] { return Session().Engine().IsIdle(); }, 5000));
    EXPECT_EQ(Commands().back(), "ATO\r");
    bool commandMode = true;
    device->WithModel([&](ThermometerModel& model) { commandMode = model.InCommandMode(); });
    EXPECT_FALSE(commandMode);
    EXPECT_EQ(Session().Mode(), 2);
    Activate(true);

    // Stuck again, then the tab: a port below the device's is scanned first.
    Click(ReadRefreshButton(), wxEVT_BUTTON);
    ASSERT_TRUE(RunUntil(
        [this] { return Session().Mode() == 3 && Commands().back() == "ATS502>\r"; }, 10000));
    device->WithModel([](ThermometerModel& model) { model.MutableOptions().cycleWeekday = 1; });
    nothing.reset();
    RawPty silent;
    ComMapping first(1, silent.slavePath);
    SelectExtendedPage();
    ASSERT_TRUE(ReadOutShown(40000));
    EXPECT_EQ(Text(Controls().comText), "2");
    EXPECT_EQ(Text(Controls().versionText), "2.03");
    EXPECT_EQ(Commands().back(), "ATO\r");
    EXPECT_TRUE(silent.Collect(20).find("+++") != std::string::npos);
}

// The window deactivated and activated while a read-out waits for a reply
// (a box elsewhere, another window): the read-out goes on to its end.
TEST_F(ExtendedMode, AnActivationDuringAReadOutLetsItEnd) {
    Plug(DeviceAt(19200));
    SelectExtendedPage();
    ASSERT_TRUE(RunUntil([this] { return CommandSent("ATS502>\r"); }, 20000));
    Activate(false);
    Activate(true);
    ASSERT_TRUE(ReadOutShown(10000));
    ExpectTheSimulatorsRegistersShown();
    EXPECT_EQ(Commands().back(), "ATO\r");
    bool commandMode = true;
    device->WithModel([&](ThermometerModel& model) { commandMode = model.InCommandMode(); });
    EXPECT_FALSE(commandMode);
}

TEST_F(ExtendedMode, FindsTheDeviceAtItsSpeedPastASilentPortAndShowsEveryValue) {
    RawPty silent;
    ComMapping first(1, silent.slavePath);
    SimOptions options = DeviceAt(9600);
    options.switches = 0x08 | 0x10; // automatic measurement, SD write error
    Plug(options, 2);
    // What the status field said on the way: the scan and the read-out in words.
    std::vector<std::string> said;
    Controls().statusText->Bind(wxEVT_TEXT, [&](wxCommandEvent& event) {
        if (!Text(Controls().statusText).empty() &&
            (said.empty() || said.back() != Text(Controls().statusText)))
            said.push_back(Text(Controls().statusText));
        event.Skip();
    });
    SelectExtendedPage();
    EXPECT_EQ(Session().Mode(), 4); // scanning, one attempt per tick
    EXPECT_EQ(Text(Controls().comText), "1");
    ASSERT_TRUE(ReadOutShown(40000));
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.front(), "Szukanie termometru: COM1, 1200 bodów");
    EXPECT_NE(std::find(said.begin(), said.end(), "Szukanie termometru: COM2, 9600 bodów"),
              said.end());
    EXPECT_NE(std::find(said.begin(), said.end(), "Odczyt rejestrów: 1 z 13"), said.end());
    EXPECT_NE(std::find(said.begin(), said.end(), "Odczyt rejestrów: 12 z 13"), said.end());

    EXPECT_EQ(Text(Controls().comText), "2");
    EXPECT_EQ(Text(Controls().speedText), "9600");
    EXPECT_EQ(Session().Mode(), 2);
    ExpectTheSimulatorsRegistersShown();
    EXPECT_EQ(Text(Controls().statusText), "błąd zapisu na kartę SD\n");
    EXPECT_TRUE(Controls().autoPeriodCheck->GetValue());
    EXPECT_FALSE(Controls().recordingCheck->GetValue());
    EXPECT_TRUE(Controls().recordingCheck->IsEnabled());
    EXPECT_TRUE(Controls().periodAcceptButton->IsEnabled());

    // The device clock as the device has it (the simulator runs on the PC's).
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char today[16];
    std::strftime(today, sizeof today, "%Y-%m-%d", &local);
    EXPECT_EQ(Text(Controls().clockDateText), today);
    EXPECT_TRUE(std::regex_match(Text(Controls().clockTimeText),
                                 std::regex("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]")));
    const char* const names[8] = {"NIEDZIELA", "PONIEDZIAŁEK", "WTOREK", "ŚRODA",
                                  "CZWARTEK",  "PIĄTEK",       "SOBOTA", "NIEDZIELA"};
    EXPECT_EQ(Text(Controls().clockWeekdayText), names[local.tm_wday]);

    // Every command at the device's speed, and the device back in data mode.
    EXPECT_EQ(Commands().back(), "ATO\r");
    for (const SimRequest& request : device->Requests())
        EXPECT_EQ(request.baud, 9600u);
    EXPECT_TRUE(silent.Collect(20).find("+++") != std::string::npos);
}

TEST_F(ExtendedMode, SettingsSendTheirExactCommands) {
    SimOptions options = DeviceAt(1200);
    options.switches = 0x30; // both error flags
    Plug(options);
    SelectExtendedPage();
    ASSERT_TRUE(ReadOutShown());
    EXPECT_EQ(Text(Controls().statusText), "błąd zapisu na kartę SD\nbłąd odczytu termometru");
    ModalAnswers answers;

    // Clock from the PC.
    Click(Controls().clockAcceptButton, wxEVT_BUTTON);
    ASSERT_TRUE(RunUntil([&] { return Seen(answers, kChanged); }, 10000));
    std::vector<std::string> sent = Commands();
    const auto timeAt = std::find_if(
        sent.begin(), sent.end(), [](const std::string& c) { return c.rfind("AT$S230=", 0) == 0; });
    ASSERT_NE(timeAt, sent.end());
    EXPECT_TRUE(
        std::regex_match(*timeAt, std::regex("AT\\$S230=[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\r")));
    ASSERT_NE(timeAt + 1, sent.end());
    EXPECT_TRUE(std::regex_match(*(timeAt + 1),
                                 std::regex("AT\\$S231=20[0-9]{2}-[01][0-9]-[0-3][0-9]-[1-7]\r")));
    EXPECT_EQ(sent.back(), "ATO\r");

    // Period: a valid one goes out and reaches the register.
    Controls().periodHoursText->ChangeValue(" 1 ");
    Controls().periodMinutesText->ChangeValue("02");
    Controls().periodSecondsText->ChangeValue("+3");
    Click(Controls().periodAcceptButton, wxEVT_BUTTON);
    ASSERT_TRUE(RunUntil(
        [&] { return CommandSent("ATS501=01:02:03\r") && Session().Engine().IsIdle(); }, 10000));
    int period = 0;
    device->WithModel([&](ThermometerModel& model) {
        period = model.Registers().periodHours * 3600 + model.Registers().periodMinutes * 60 +
                 model.Registers().periodSeconds;
    });
    EXPECT_EQ(period, 3723);
    // The page shows the period read back from the device, not as typed.
    EXPECT_TRUE(RunUntil(
        [] {
            return Text(Controls().periodHoursText) == "01" &&
                   Text(Controls().periodMinutesText) == "02" &&
                   Text(Controls().periodSecondsText) == "03";
        },
        10000))
        << Text(Controls().periodHoursText) << ":" << Text(Controls().periodMinutesText) << ":"
        << Text(Controls().periodSecondsText);

    // Recording on: switch 1 set, the error flags cleared, clock and period locked.
    const std::size_t before = Commands().size();
    Controls().recordingCheck->SetValue(true);
    Click(Controls().recordingCheck, wxEVT_CHECKBOX);
    EXPECT_FALSE(Controls().clockAcceptButton->IsEnabled());
    EXPECT_FALSE(Controls().periodHoursText->IsEnabled());
    EXPECT_FALSE(Controls().autoPeriodCheck->IsEnabled());
    ASSERT_TRUE(RunUntil(
        [&] {
            return CommandSent("ATS500= 1=1 2=0 3=0 4=0 5=0 6=0\r") && Session().Engine().IsIdle();
        },
        10000));
    EXPECT_GT(Commands().size(), before);
    // Read back: the device's error flags were cleared with the recording's start.
    EXPECT_TRUE(RunUntil([] { return Text(Controls().statusText) == "BRAK BŁĘDÓW"; }, 10000))
        << Text(Controls().statusText);
    EXPECT_TRUE(Controls().recordingCheck->GetValue());

    // Recording off, automatic measurement on.
    Controls().recordingCheck->SetValue(false);
    Click(Controls().recordingCheck, wxEVT_CHECKBOX);
    EXPECT_TRUE(Controls().clockAcceptButton->IsEnabled());
    ASSERT_TRUE(RunUntil(
        [&] { return Session().Engine().IsIdle() && Commands().back() == "ATO\r"; }, 10000));
    Controls().autoPeriodCheck->SetValue(true);
    Click(Controls().autoPeriodCheck, wxEVT_CHECKBOX);
    ASSERT_TRUE(RunUntil(
        [&] {
            return CommandSent("ATS500= 1=0 2=0 3=0 4=1 5=0 6=0\r") && Session().Engine().IsIdle();
        },
        10000));
    std::uint16_t switches = 0;
    device->WithModel([&](ThermometerModel& model) { switches = model.Registers().switches; });
    EXPECT_EQ(switches, 0x08);
    RunFor(200);
    int confirmations = 0;
    for (const SeenDialog& box : answers.Seen())
        confirmations += box.message == wxString::FromUTF8(kChanged);
    EXPECT_EQ(confirmations, 5);
}

namespace {

// Boxes shown as to a user, each closed by Enter pressed through the display
// once it is up; what each said, counted.
class BoxesClosedByEnter : public wxModalDialogHook {
public:
    BoxesClosedByEnter() {
        Register();
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            if (open_ > 0)
                wxUIActionSimulator().Char(WXK_RETURN);
        });
        timer_.Start(400);
    }
    ~BoxesClosedByEnter() override {
        timer_.Stop();
        Unregister();
    }
    int Count(const char* text) const {
        return static_cast<int>(std::count(said.begin(), said.end(), wxString::FromUTF8(text)));
    }
    bool Open() const { return open_ > 0; }
    std::vector<wxString> said;

protected:
    int Enter(wxDialog* dialog) override {
        auto* message = dynamic_cast<wxMessageDialog*>(dialog);
        said.push_back(message ? message->GetMessage() : dialog->GetTitle());
        ++open_;
        return wxID_NONE; // shown
    }
    void Exit(wxDialog*) override { --open_; }

private:
    RealBoxes real_;
    wxTimer timer_;
    int open_ = 0;
};

// A click on the middle of `control`, through the display.
void ClickOnScreen(wxWindow* control) {
    const wxRect at = control->GetScreenRect();
    wxUIActionSimulator user;
    user.MouseMove(at.GetX() + at.GetWidth() / 2, at.GetY() + at.GetHeight() / 2);
    RunFor(50);
    user.MouseClick();
}

} // namespace

// Each setting made five times in a row under a window manager, by clicks
// and boxes closed as a user does: every one ends with "ATO", the device in
// data mode, one confirmation, and the page showing what the device holds.
TEST_F(ExtendedMode, EachSettingFiveTimesEndsInDataModeShowingTheDevice) {
    WindowManager desktop;
    ASSERT_TRUE(desktop.Running());
    Plug(DeviceAt(19200));
    frame->Raise();
    ASSERT_TRUE(RunUntil([this] { return frame->IsActive(); }, 3000));
    SelectExtendedPage();
    ASSERT_TRUE(ReadOutShown());
    BoxesClosedByEnter boxes;
    const auto registers = [this] {
        SimOptions held;
        device->WithModel([&](ThermometerModel& model) { held = model.Registers(); });
        return held;
    };
    const auto period = [](const SimOptions& o) {
        return wxString::Format("%02d:%02d:%02d", o.periodHours, o.periodMinutes, o.periodSeconds);
    };
    const auto periodShown = [] {
        return Controls().periodHoursText->GetValue() + ":" +
               Controls().periodMinutesText->GetValue() + ":" +
               Controls().periodSecondsText->GetValue();
    };
    struct Setting {
        const char* name;
        std::function<void(int round)> make;
        // The device's register, as the page must now show it.
        std::function<void(const SimOptions& held, int round)> check;
        const char* command; // how the setting itself begins on the wire
    };
    const Setting settings[] = {
        {"clock", [](int) { ClickOnScreen(Controls().clockAcceptButton); },
         [](const SimOptions&, int) {
             const std::time_t now = std::time(nullptr);
             std::tm local{};
             localtime_r(&now, &local);
             char today[16];
             std::strftime(today, sizeof today, "%Y-%m-%d", &local);
             EXPECT_EQ(Text(Controls().clockDateText), today);
         },
         "AT$S230="},
        {"period",
         [](int round) {
             Controls().periodSecondsText->SetValue(wxString::Format("%02d", 10 + round));
             ClickOnScreen(Controls().periodAcceptButton);
         },
         [&](const SimOptions& held, int round) {
             EXPECT_EQ(held.periodSeconds, 10 + round);
             EXPECT_EQ(periodShown(), period(held));
         },
         "ATS501="},
        {"switches", [](int) { ClickOnScreen(Controls().autoPeriodCheck); },
         [](const SimOptions& held, int round) {
             const bool automatic = (held.switches & SwitchBit(4)) != 0;
             EXPECT_EQ(automatic, round % 2 == 0);
             EXPECT_EQ(Controls().autoPeriodCheck->GetValue(), automatic);
         },
         "ATS500="},
    };
    for (const Setting& setting : settings) {
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE(std::string(setting.name) + " #" + std::to_string(round + 1));
            const std::size_t before = Commands().size();
            const int confirmations = boxes.Count(kChanged);
            setting.make(round);
            ASSERT_TRUE(RunUntil(
                [&] {
                    return boxes.Count(kChanged) == confirmations + 1 && !boxes.Open() &&
                           Session().Engine().IsIdle();
                },
                15000))
                << boxes.said.size() << " boxes";
            RunFor(300); // the activations that follow the box
            const std::vector<std::string> all = Commands();
            const std::vector<std::string> sent(all.begin() + long(before), all.end());
            ASSERT_FALSE(sent.empty());
            // The setting, then every register read back in one visit.
            EXPECT_EQ(std::count(sent.begin(), sent.end(), "+++"), 2);
            EXPECT_EQ(std::count(sent.begin(), sent.end(), "ATO\r"), 2);
            EXPECT_EQ(sent.back(), "ATO\r");
            EXPECT_EQ(sent.at(1).rfind(setting.command, 0), 0u) << sent.at(1);
            bool commandMode = true;
            device->WithModel(
                [&](ThermometerModel& model) { commandMode = model.InCommandMode(); });
            EXPECT_FALSE(commandMode);
            EXPECT_EQ(Session().Mode(), 2);
            EXPECT_TRUE(Session().Engine().IsIdle());
            setting.check(registers(), round);
            EXPECT_EQ(Text(Controls().statusText), "BRAK BŁĘDÓW");
            EXPECT_EQ(Text(Controls().versionText), "2.03");
        }
    }
    EXPECT_EQ(boxes.Count(kChanged), 15);
    EXPECT_EQ(boxes.said.size(), 15u);
}

// A period typed and not sent yet stays through another setting's read-back,
// and is what the period's button then sends.
TEST_F(ExtendedMode, ATypedPeriodSurvivesASwitchChangeAndIsSent) {
    Plug(DeviceAt(19200));
    SelectExtendedPage();
    ASSERT_TRUE(ReadOutShown());
    ModalAnswers answers;
    // Typed: each keystroke is a text event.
    Controls().periodHoursText->SetValue("00");
    Controls().periodMinutesText->SetValue("00");
    Controls().periodSecondsText->SetValue("05");
    Controls().autoPeriodCheck->SetValue(true);
    Click(Controls().autoPeriodCheck, wxEVT_CHECKBOX);
    ASSERT_TRUE(
        RunUntil([&] { return Seen(answers, kChanged) && Session().Engine().IsIdle(); }, 10000));
    ASSERT_TRUE(CommandSent("ATS501>\r")); // read back
    EXPECT_EQ(Text(Controls().periodSecondsText), "05");
    EXPECT_EQ(Text(Controls().periodMinutesText), "00");
    Click(Controls().periodAcceptButton, wxEVT_BUTTON);
    ASSERT_TRUE(RunUntil(
        [&] { return CommandSent("ATS501=00:00:05\r") && Session().Engine().IsIdle(); }, 10000));
    int seconds = -1;
    device->WithModel([&](ThermometerModel& model) {
        seconds = model.Registers().periodHours * 3600 + model.Registers().periodMinutes * 60 +
                  model.Registers().periodSeconds;
    });
    EXPECT_EQ(seconds, 5);
    EXPECT_EQ(Text(Controls().periodSecondsText), "05");
    // Each setting written, once in the audit trail, with what the device held.
    const std::string trail =
        testing_support::ReadAll(DefaultAlarmLogPath().parent_path() / "dziennik.csv");
    const std::string run = trail.substr(trail.rfind(",start programu,"));
    std::vector<std::string> written;
    for (std::string_view line : CsvLines(run)) {
        AuditLine read;
        if (ReadAuditLine(line, read) && read.event == audit::kDeviceSetting)
            written.push_back(read.details);
    }
    EXPECT_EQ(written, (std::vector<std::string>{
                           "pomiar automatyczny z ustawionym okresem: wyłączony → włączony",
                           "okres pomiarów: 00:01:30 → 00:00:05"}));
}

// Read out without a search: the port field never says "  OK", and the
// measure tool asks nothing at the extended link's speed.
TEST_F(ExtendedMode, AReadOutAloneNeverSaysOkOnTheTextPage) {
    Plug(DeviceAt(1200));
    SelectExtendedPage();
    ASSERT_TRUE(ReadOutShown());
    EXPECT_FALSE(Controls().portText->GetValue().Contains("OK")) << Controls().portText->GetValue();
    Controls().notebook->SetSelection(0);
    RunFor(100);
    ClickTool(1001);
    RunFor(300);
    EXPECT_EQ(device->Received().find(std::string(">T\0", 3)), std::string::npos);
}

// Measuring, a file loaded (the link ended), then Ctrl+3 and the refresh
// button: the device is found and read out again, no box.
TEST_F(ExtendedMode, RefreshAfterALoadReadsTheDeviceOut) {
    Plug(DeviceAt(19200));
    ClickTool(1000);
    ASSERT_TRUE(RunUntil([] { return Text(Controls().portText) == "COM1  OK"; }, 3000));
    ClickTool(1001);
    ASSERT_TRUE(RunUntil([this] { return Model().RowsInUse() >= 1; }, 3000));
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("dazod8o-load-" + std::to_string(getpid()) + ".txt");
    {
        std::ofstream out(file, std::ios::binary);
        // Two rows, as the save tool writes them.
        out << "N:0001;Time:12:00:00;T1=+21.5C;T2=+22.0C;T3=+22.5C;T4=+23.0C;T5=+23.5C;"
               "T6=+24.0C;T7=+24.5C;T8=+25.0C;N:0002;Time:12:00:01;T1=+21.6C;T2=+22.1C;"
               "T3=+22.6C;T4=+23.1C;T5=+23.6C;T6=+24.1C;T7=+24.6C;T8=+25.1C;";
    }
    ScriptedChoosers choosers;
    choosers.fileAnswer = {true, wxString(file.string())};
    ModalAnswers answers;
    answers.Queue(wxID_YES); // "Odczyt pliku spowoduje przerwanie bieżących pomiarów..."
    ClickTool(1004);
    ASSERT_TRUE(RunUntil([this] { return Model().RowsInUse() == 2 && !TheLink().Active(); }, 5000));
    ASSERT_EQ(answers.Seen().size(), 1u); // the question alone: the file loaded
    EXPECT_EQ(Text(Controls().portText), "");
    // Ctrl+3: the page shows, nothing is read yet.
    wxCommandEvent key(wxEVT_MENU, ID_PAGE_EXTENDED);
    Send(key);
    RunFor(200);
    const std::size_t boxes = answers.Seen().size();
    Click(ReadRefreshButton(), wxEVT_BUTTON);
    ASSERT_TRUE(ReadOutShown(20000));
    EXPECT_EQ(answers.Seen().size(), boxes) << answers.Seen().back().message;
    EXPECT_EQ(Commands().back(), "ATO\r");
    std::filesystem::remove(file);
}

// The port pulled out during a read-out: the box says so, and the gap is in
// the recording's gaps file, as when it goes while measuring.
TEST_F(ExtendedMode, APortGoneDuringAReadOutWritesAGap) {
    const std::filesystem::path link =
        std::filesystem::temp_directory_path() / ("dazod8o-ttygap-" + std::to_string(getpid()));
    mapping.reset();
    SimTiming streaming;
    streaming.unsolicitedMs = 300; // readings, so there is a recording for the gap
    device = std::make_unique<PtyThermometer>(DeviceAt(1200), streaming);
    ASSERT_TRUE(device->Start(link.string()));
    mapping = std::make_unique<ComMapping>(1, link.string());
    SelectExtendedPage();
    ASSERT_TRUE(ReadOutShown());
    ASSERT_TRUE(RunUntil([this] { return Model().RowsInUse() >= 2; }, 5000));
    ModalAnswers answers;
    Click(ReadRefreshButton(), wxEVT_BUTTON);
    ASSERT_TRUE(
        RunUntil([this] { return CommandSent("ATS501>\r") && Session().Mode() == 3; }, 10000));
    device->HangUp();
    ASSERT_TRUE(RunUntil([&] { return !answers.Seen().empty(); }, 10000));
    EXPECT_EQ(answers.Seen()[0].message,
              wxString::FromUTF8("Urządzenie nie odpowiada,\nnależy sprawdzić podłączenie."));
    EXPECT_EQ(answers.Seen().size(), 1u);
    const std::filesystem::path gaps =
        std::filesystem::path(frame->Recording().TheRecorder()->Current())
            .replace_extension(kGapsExtension);
    std::string lines;
    EXPECT_TRUE(RunUntil(
        [&] {
            std::ifstream in(gaps, std::ios::binary);
            lines.assign(std::istreambuf_iterator<char>(in), {});
            return std::count(lines.begin(), lines.end(), '\n') == 2; // its header and the gap
        },
        3000))
        << gaps << ": " << lines;
    EXPECT_EQ(lines.rfind(kGapsHeader, 0), 0u) << lines;
}

TEST_F(ExtendedMode, AWrongPeriodIsRefusedAndNothingIsSent) {
    Plug(DeviceAt(1200));
    SelectExtendedPage();
    ASSERT_TRUE(ReadOutShown());
    const struct {
        const char *hours, *minutes, *seconds;
    } wrong[] = {
        {"24", "0", "0"}, {"0", "60", "0"}, {"-1", "0", "0"}, {"1.5", "0", "0"},
        {"", "0", "0"},   {"1a", "0", "0"}, {"0", "0", "x"},
    };
    ModalAnswers answers;
    const std::size_t before = Commands().size();
    for (const auto& w : wrong) {
        Controls().periodHoursText->ChangeValue(w.hours);
        Controls().periodMinutesText->ChangeValue(w.minutes);
        Controls().periodSecondsText->ChangeValue(w.seconds);
        Click(Controls().periodAcceptButton, wxEVT_BUTTON);
    }
    RunFor(300);
    ASSERT_EQ(answers.Seen().size(), std::size(wrong));
    for (const SeenDialog& box : answers.Seen())
        EXPECT_EQ(box.message, wxString::FromUTF8("Błędny parametr"));
    EXPECT_EQ(Commands().size(), before);

    Controls().periodHoursText->ChangeValue("0");
    Controls().periodMinutesText->ChangeValue("0");
    Controls().periodSecondsText->ChangeValue("0");
    Click(Controls().periodAcceptButton, wxEVT_BUTTON);
    EXPECT_TRUE(RunUntil([&] { return CommandSent("ATS501=00:00:00\r"); }, 10000));
}

TEST_F(ExtendedMode, ADeviceInBasicModeOrRegisteringIsNotReadOut) {
    const struct {
        std::uint16_t switches;
        const char* message;
    } cases[] = {
        {0x06, "Urządzenie pracuje w trybie Dazod8O.\nPowinno zostać skonfigurowane do pracy \n"
               "w Trybie Rozszerzonym i ponownie włączone."},
        {0x04, "Trwa rejestracja termometrów, po jej zakończeniu\nmożna ponownie wybrać "
               "zakładkę Pomiary Rozszerzone."},
    };
    for (const auto& c : cases) {
        SimOptions options = DeviceAt(1200);
        options.switches = c.switches;
        Plug(options);
        ModalAnswers answers;
        SelectExtendedPage();
        ASSERT_TRUE(RunUntil([&] { return !answers.Seen().empty(); }, 10000));
        RunFor(300);
        ASSERT_EQ(answers.Seen().size(), 1u);
        EXPECT_EQ(answers.Seen()[0].message, wxString::FromUTF8(c.message));
        EXPECT_TRUE(Controls().versionText->GetValue().empty());
        EXPECT_EQ(Text(Controls().statusText), ""); // no read-out's progress left behind
        EXPECT_FALSE(Controls().recordingCheck->IsEnabled());
        EXPECT_FALSE(Controls().periodAcceptButton->IsEnabled());
        EXPECT_FALSE(CommandSent("ATS501>\r"));
        EXPECT_TRUE(Session().Engine().IsIdle());
        Session().Stop();
        Session().SetModeForTesting(1);
        device->Stop();
    }
}

// A device that sends a reading every half second, found by the search and
// measuring: while the page is read out every reading reaches the table,
// whether the device takes the commands or, at its data speed, ignores them;
// then the page says so, and measuring goes on.
class StreamingDevice : public ExtendedMode {
protected:
    void ReadOutWhileStreaming(std::uint32_t commandBaud) {
        SimOptions options = DeviceAt(19200);
        options.commandBaud = commandBaud; // 0: its data speed
        SimTiming timing;
        timing.unsolicitedMs = 500;
        Plug(options, 1, timing);
        ClickTool(1000);
        ASSERT_TRUE(RunUntil([] { return Text(Controls().portText) == "COM1  OK"; }, 3000));
        ASSERT_TRUE(RunUntil([&] { return Model().RowsInUse() >= 2; }, 5000));

        ModalAnswers answers;
        SelectExtendedPage();
        if (commandBaud == 0) {
            ASSERT_TRUE(ReadOutShown(20000));
            EXPECT_EQ(Text(Controls().versionText), "2.03");
        } else {
            ASSERT_TRUE(RunUntil([&] { return Text(Controls().statusText) == kUnanswered; }, 6000))
                << Text(Controls().statusText);
            EXPECT_TRUE(Session().Engine().IsIdle());
            EXPECT_EQ(Session().Mode(), 2);
            EXPECT_EQ(Text(Controls().portText), "COM1  OK");
            // One escape, and no command after the one it did not answer.
            int escapes = 0;
            for (const SimHeard& heard : device->Heard())
                escapes += heard.bytes.find("+++") != std::string::npos;
            EXPECT_EQ(escapes, 1);
            EXPECT_EQ(device->Received().find("ATS"), std::string::npos);
        }
        // Measuring goes on...
        const int shown = Model().RowsInUse();
        ASSERT_TRUE(RunUntil([&] { return Model().RowsInUse() >= shown + 2; }, 5000));
        // ...and not one reading the device sent is missing from the table
        // (the search's probe had one more: its answer to the probe).
        device->SetTiming(SimTiming{});
        RunFor(800);
        EXPECT_EQ(static_cast<std::uint64_t>(Model().RowsInUse()) + 1, device->MeasurementsSent());
        EXPECT_TRUE(answers.Seen().empty()); // no box, no "Urządzenie nie odpowiada"
    }

    const char* const kUnanswered = "Brak odpowiedzi na polecenia,\npomiary trwają dalej.";
};

TEST_F(StreamingDevice, ThatTakesCommandsIsReadOutAndLosesNoReading) {
    ReadOutWhileStreaming(0);
}

TEST_F(StreamingDevice, ThatTakesNoCommandAtItsSpeedIsToldAndMeasuresOn) {
    ReadOutWhileStreaming(9600);
}

TEST_F(ExtendedMode, ASilentDeviceEndsTheLinkWithMessageEight) {
    Plug(DeviceAt(1200));
    SelectExtendedPage();
    ASSERT_TRUE(ReadOutShown());
    device->WithModel([](ThermometerModel& model) {
        model.MutableOptions().silentAfter = static_cast<int>(model.Requests().size());
    });
    ModalAnswers answers;
    const std::size_t before = Commands().size();
    Click(ReadRefreshButton(), wxEVT_BUTTON);
    EXPECT_FALSE(Session().Engine().IsIdle());
    ASSERT_TRUE(RunUntil([&] { return Commands().size() == before + 1; }, 2000)); // the escape
    const std::size_t sent = Commands().size();
    Click(ReadRefreshButton(), wxEVT_BUTTON); // a sequence runs: no effect
    RunFor(100);
    EXPECT_EQ(Commands().size(), sent);

    ASSERT_TRUE(RunUntil([&] { return !answers.Seen().empty(); }, 10000));
    EXPECT_EQ(answers.Seen()[0].message,
              wxString::FromUTF8("Urządzenie nie odpowiada,\nnależy sprawdzić podłączenie."));
    EXPECT_EQ(Session().Mode(), 1);
    EXPECT_FALSE(TheLink().Active());
    EXPECT_TRUE(Session().Engine().IsIdle());

    // The settings now say that the device is not connected, and touch nothing.
    Click(Controls().clockAcceptButton, wxEVT_BUTTON);
    ASSERT_EQ(answers.Seen().size(), 2u);
    EXPECT_EQ(answers.Seen()[1].message, answers.Seen()[0].message);
    EXPECT_FALSE(Controls().clockAcceptButton->IsEnabled());
    EXPECT_FALSE(TheLink().WorkerRunning());
}

TEST_F(ExtendedMode, NoDeviceAnywhereEndsTheScanWithMessageZero) {
    std::vector<std::unique_ptr<ComMapping>> missing;
    for (int port = 1; port <= 96; ++port)
        missing.push_back(std::make_unique<ComMapping>(port, "/nonexistent/tty"));
    Plug(DeviceAt(1200), 255); // beyond the ports the scan tries
    ModalAnswers answers;
    SelectExtendedPage();
    ASSERT_TRUE(RunUntil([&] { return !answers.Seen().empty(); }, 5000));
    EXPECT_TRUE(answers.Seen()[0].message.StartsWith(
        wxString::FromUTF8("Połączenie z urządzeniem nie zostało ustanowione.")));
    EXPECT_EQ(Session().Mode(), 1);
    EXPECT_EQ(Session().Port(), 1);
    EXPECT_EQ(TheLink().BaudIndex(), 8);
    EXPECT_TRUE(Commands().empty());
}
