#include "ExtendedPageChecks.h"
#include "FrameFixture.h"
#include "LinkTestSupport.h"

#include "FrameFixture.h"
#include "extended/DeviceValues.h"
#include "services/Timery.h"
#include "sim/PtyThermometer.h"

#include <ctime>
#include <regex>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>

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
    std::unique_ptr<ComMapping> mapping;
};

const char* const kChanged = "Ustawienia zostały zmienione";

} // namespace

TEST_F(ExtendedMode, AStuckCommandModeLinkEndsBeforeTheScanAndTheDeviceIsFoundAgain) {
    auto nothing = std::make_unique<ComMapping>(1, "/nonexistent/com1");
    Plug(DeviceAt(1200), 2);
    SelectExtendedPage();
    ASSERT_TRUE(ReadOutShown(20000));
    // A read-out abandoned in command mode (the window was activated again):
    // the worker still runs and the device waits for commands.
    Click(ReadRefreshButton(), wxEVT_BUTTON);
    ASSERT_TRUE(RunUntil([this] { return Session().Mode() == 3; }, 5000));
    Activate(true);
    ASSERT_TRUE(Session().Engine().IsIdle());
    ASSERT_EQ(Session().Mode(), 3);
    ASSERT_TRUE(TheLink().WorkerRunning());

    // A port below the device's is scanned first, then the device's own.
    nothing.reset();
    RawPty silent;
    ComMapping first(1, silent.slavePath);
    Controls().versionText->Clear();
    Click(ReadRefreshButton(), wxEVT_BUTTON);
    ASSERT_TRUE(ReadOutShown(40000));
    EXPECT_EQ(Text(Controls().comText), "2");
    EXPECT_EQ(Text(Controls().versionText), "2.03");
    EXPECT_TRUE(silent.Collect(20).find("+++") != std::string::npos);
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
