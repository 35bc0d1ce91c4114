#include "device/TrybSerwisowy.h"

#include "device/ObslugaUART.h"
#include "extended/DeviceValues.h"
#include "extended/ExtendedProtocol.h"
#include "extended/StepEngine.h"
#include "extended/StepEngineState.h"
#include "link/LinkBuffers.h"
#include "link/LinkState.h"
#include "link/LinkWorker.h"
#include "services/ControlRegistry.h"
#include "services/ProceduryOgolne.h"
#include "services/Timery.h"

#include <cstring>
#include <ctime>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

using namespace dazod8o;

namespace {

constexpr std::uint8_t kCarriageReturn = 13;

class PageSteps : public StepActions {
public:
    explicit PageSteps(TrybSerwisowy& page) : page_(page) {}
    void Send(StepCode code) override { page_.Send(code); }
    bool Check(StepCode code, const char* line) override { return page_.Check(code, line); }
    void Act(StepCode code) override {
        if (code == StepCode::CheckDeviceState)
            page_.CheckDeviceState();
        else if (code == StepCode::ShowReadout)
            page_.ShowReadout();
    }
    void Report() override {
        ProceduryOgolne().ShowStatusMessage(3);
        // The page shows what the device holds now, read back from it, not
        // what was typed.
        wxTheApp->CallAfter([] {
            if (StepEngineIdle() && linkMode == LinkConnected)
                TrybSerwisowy().ReadBack();
        });
    }
    void Finished() override { ProceduryOgolne().UpdateProgress(kProgressReset, 0); }

private:
    TrybSerwisowy& page_;
};

void Show(wxTextCtrl* field, const wxString& text) {
    if (!field)
        return;
    field->Clear();
    field->WriteText(text);
}

wxString Bytes(const std::string& text) {
    return wxString(text.data(), wxConvISO8859_1, text.size());
}

std::tm LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return local;
}

} // namespace

void EnableClockAndPeriodControls(bool enable) {
    wxWindow* const controls[6] = {clockAcceptButton, autoPeriodCheck,   periodHoursText,
                                   periodMinutesText, periodSecondsText, periodAcceptButton};
    for (wxWindow* control : controls)
        if (control)
            control->Enable(enable);
}

void TrybSerwisowy::StartExtendedSession() {
    wxTextCtrl* const fields[12] = {
        cycleStartDateText, cycleStartTimeText, measurementNumberText, statusText,
        clockDateText,      clockTimeText,      clockWeekdayText,      periodHoursText,
        periodMinutesText,  periodSecondsText,  deviceNumberText,      versionText,
    };
    for (wxTextCtrl* field : fields)
        if (field)
            field->Clear();
    if (recordingCheck)
        recordingCheck->Enable(false);
    EnableClockAndPeriodControls(false);

    if (linkMode == LinkConnected) {
        Show(comText, wxString::Format("%i", static_cast<int>(portNumber)));
        const int index = baudIndex;
        if (index >= 0 && index < kBaudCount)
            Show(speedText, wxString::Format("%i", baudTable[index]));
        RunScript(kOpeningSequence);
        return;
    }
    // The scan opens ports: a link still running (a sequence stuck on a
    // reply, say) ends first, and while its worker will not, its port is
    // busy and nothing is opened.
    if (!EndLink()) {
        Show(statusText, wxString::FromUTF8("Port zajęty, spróbuj ponownie"));
        return;
    }
    Timery timers;
    timers.StopPollTimer();
    timers.StopTimeoutTimer();
    linkMode = LinkIdle;
    portNumber = 1;
    baudIndex = kNoBaudChosen;
    ObslugaUART().ConnectExtended();
}

bool TrybSerwisowy::CheckDeviceState() {
    if (deviceSwitches & SwitchBit(2)) {
        ProceduryOgolne().ShowStatusMessage(1);
        LandOnEndOfScript();
    } else if (deviceSwitches & SwitchBit(3)) {
        ProceduryOgolne().ShowStatusMessage(2);
        LandOnEndOfScript();
    } else {
        AppendAfterCurrentStep(kReadoutSequence);
    }
    return true;
}

bool TrybSerwisowy::ShowReadout() {
    Show(periodHoursText, wxString::Format("%02i", int(periodHours)));
    Show(periodMinutesText, wxString::Format("%02i", int(periodMinutes)));
    Show(periodSecondsText, wxString::Format("%02i", int(periodSeconds)));
    Show(cycleStartDateText, wxString::Format("%04d-%02d-%02d", int(cycleStartYear),
                                              int(cycleStartMonth), int(cycleStartDay)));
    Show(cycleStartTimeText, wxString::Format("%02d:%02d:%02d", int(cycleStartHour),
                                              int(cycleStartMinute), int(cycleStartSecond)));
    Show(measurementNumberText, wxString::Format("%i", int(measurementNumber)));
    Show(clockTimeText, Bytes(deviceTime));
    Show(clockDateText, Bytes(deviceDate));
    Show(clockWeekdayText, wxString::FromUTF8(deviceWeekday));
    Show(deviceNumberText, Bytes(deviceNumber));
    Show(versionText, Bytes(deviceVersion));
    if (autoPeriodCheck)
        autoPeriodCheck->SetValue((deviceSwitches & SwitchBit(4)) != 0);

    wxString status;
    if (deviceSwitches & SwitchBit(5))
        status += wxString::FromUTF8("błąd zapisu na kartę SD") + wxT("\n");
    if (deviceSwitches & SwitchBit(6))
        status += wxString::FromUTF8("błąd odczytu termometru");
    if (!(deviceSwitches & (SwitchBit(5) | SwitchBit(6))))
        status = wxString::FromUTF8("BRAK BŁĘDÓW");
    Show(statusText, status);

    const bool recording = (deviceSwitches & SwitchBit(1)) != 0;
    if (recordingCheck) {
        recordingCheck->Enable(true);
        recordingCheck->SetValue(recording);
    }
    if (!recording)
        EnableClockAndPeriodControls(true);
    return true;
}

bool TrybSerwisowy::RequireLink() {
    if (portActive == 1 && (linkMode == LinkConnected || linkMode == LinkCommandMode))
        return true;
    // The link went away while the page still offered its settings: say so,
    // and offer nothing until the device has been read again.
    ProceduryOgolne().ShowStatusMessage(8);
    if (recordingCheck)
        recordingCheck->Enable(false);
    EnableClockAndPeriodControls(false);
    return false;
}

void TrybSerwisowy::AcceptClockSetting() {
    if (RequireLink())
        RunScript(kClockSequence);
}

void TrybSerwisowy::SendSwitchSettings() {
    if (RequireLink())
        RunScript(kSwitchSequence);
}

void TrybSerwisowy::AcceptPeriodSetting() {
    struct Field {
        wxTextCtrl* text;
        int max;
        std::uint8_t* value;
    };
    const Field fields[3] = {{periodHoursText, 23, &periodHours},
                             {periodMinutesText, 59, &periodMinutes},
                             {periodSecondsText, 59, &periodSeconds}};
    for (const Field& field : fields) {
        const std::string text = field.text ? std::string(field.text->GetValue().utf8_str()) : "";
        const std::optional<int> value = ReadPeriodField(text, field.max);
        if (!value) {
            ProceduryOgolne().ShowStatusMessage(4);
            return;
        }
        *field.value = static_cast<std::uint8_t>(*value);
    }
    if (RequireLink())
        RunScript(kPeriodSequence);
}

void TrybSerwisowy::SendExtendedCommand(const std::uint8_t* bytes, int length) {
    if (length <= 0 || length > static_cast<int>(kLinkBufferSize))
        return;
    lineTerminator = kCarriageReturn;
    ObslugaUART uart;
    const std::uint8_t* const mark =
        uart.StageExtendedCommand(bytes, static_cast<std::size_t>(length));
    const int index = baudIndex;
    uart.StartReplyTimer(index >= 0 && index < kBaudCount ? baudTable[index] : 0, length, mark);
}

void TrybSerwisowy::SendText(const std::string& command) {
    SendExtendedCommand(reinterpret_cast<const std::uint8_t*>(command.data()),
                        static_cast<int>(command.size()));
}

void TrybSerwisowy::HandleExtendedReply(const char* line) {
    PageSteps steps(*this);
    dazod8o::HandleExtendedReply(line, steps);
}

void TrybSerwisowy::RunScript(const Script& codes) {
    PageSteps steps(*this);
    dazod8o::RunScript(codes, steps);
}

void TrybSerwisowy::ReadBack() {
    RunScript(kOpeningSequence);
}

void TrybSerwisowy::SayCommandsUnanswered() {
    Show(statusText, wxString::FromUTF8("Brak odpowiedzi na polecenia,\npomiary trwają dalej."));
}

void TrybSerwisowy::Send(StepCode code) {
    // What runs, in words: a read-out takes several seconds.
    const ScriptProgress progress = CurrentScriptProgress();
    if (progress.total > 0 && !progress.shown && statusText) {
        Show(statusText,
             wxString::Format(wxString::FromUTF8(progress.readsOut ? "Odczyt rejestrów: %d z %d"
                                                                   : "Zapis ustawień: %d z %d"),
                              progress.sent, progress.total));
        statusText->Update();
    }
    if (const auto command = StepCommand(code, CurrentDeviceValues(), LocalNow())) {
        SendText(*command);
        if (code == StepCode::SendEscape)
            linkMode = LinkCommandMode;
    }
}

bool TrybSerwisowy::Check(StepCode code, const char* line) {
    DeviceReadout values = CurrentDeviceValues();
    if (!StepReply(code, line, values))
        return false;
    StoreDeviceValues(values);
    if (code == StepCode::ExpectOnlineOk)
        linkMode = LinkConnected;
    return true;
}
