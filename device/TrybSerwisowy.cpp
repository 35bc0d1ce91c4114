#include "device/TrybSerwisowy.h"

#include "extended/DeviceValues.h"
#include "services/ControlRegistry.h"
#include "services/ProceduryOgolne.h"
#include "session/DeviceSession.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

using namespace dazod8o;

namespace {

void Show(wxTextCtrl* field, const wxString& text) {
    if (!field)
        return;
    field->Clear();
    field->WriteText(text);
}

wxString Bytes(const std::string& text) {
    return wxString(text.data(), wxConvISO8859_1, text.size());
}

} // namespace

void EnableClockAndPeriodControls(const WindowControls& controls, bool enable) {
    wxWindow* const all[6] = {controls.clockAcceptButton, controls.autoPeriodCheck,
                              controls.periodHoursText,   controls.periodMinutesText,
                              controls.periodSecondsText, controls.periodAcceptButton};
    for (wxWindow* control : all)
        if (control)
            control->Enable(enable);
}

void TrybSerwisowy::ClearPage() {
    wxTextCtrl* const fields[12] = {
        controls_.cycleStartDateText, controls_.cycleStartTimeText, controls_.measurementNumberText,
        controls_.statusText,         controls_.clockDateText,      controls_.clockTimeText,
        controls_.clockWeekdayText,   controls_.periodHoursText,    controls_.periodMinutesText,
        controls_.periodSecondsText,  controls_.deviceNumberText,   controls_.versionText,
    };
    for (wxTextCtrl* field : fields)
        if (field)
            field->Clear();
    if (controls_.recordingCheck)
        controls_.recordingCheck->Enable(false);
    EnableClockAndPeriodControls(controls_, false);
}

void TrybSerwisowy::StartExtendedSession() {
    ClearPage();
    session_.StartExtended();
}

void TrybSerwisowy::ShowReadout(const DeviceReadout& values) {
    Show(controls_.periodHoursText, wxString::Format("%02i", int(values.periodHours)));
    Show(controls_.periodMinutesText, wxString::Format("%02i", int(values.periodMinutes)));
    Show(controls_.periodSecondsText, wxString::Format("%02i", int(values.periodSeconds)));
    Show(controls_.cycleStartDateText,
         wxString::Format("%04d-%02d-%02d", int(values.cycleStartYear), int(values.cycleStartMonth),
                          int(values.cycleStartDay)));
    Show(controls_.cycleStartTimeText,
         wxString::Format("%02d:%02d:%02d", int(values.cycleStartHour),
                          int(values.cycleStartMinute), int(values.cycleStartSecond)));
    Show(controls_.measurementNumberText, wxString::Format("%i", int(values.measurementNumber)));
    Show(controls_.clockTimeText, Bytes(values.time));
    Show(controls_.clockDateText, Bytes(values.date));
    Show(controls_.clockWeekdayText, wxString::FromUTF8(values.weekday));
    Show(controls_.deviceNumberText, Bytes(values.number));
    Show(controls_.versionText, Bytes(values.version));
    const std::uint16_t switches = values.switches;
    if (controls_.autoPeriodCheck)
        controls_.autoPeriodCheck->SetValue((switches & SwitchBit(4)) != 0);

    wxString status;
    if (switches & SwitchBit(5))
        status += wxString::FromUTF8("błąd zapisu na kartę SD") + wxT("\n");
    if (switches & SwitchBit(6))
        status += wxString::FromUTF8("błąd odczytu termometru");
    if (!(switches & (SwitchBit(5) | SwitchBit(6))))
        status = wxString::FromUTF8("BRAK BŁĘDÓW");
    Show(controls_.statusText, status);

    const bool recording = (switches & SwitchBit(1)) != 0;
    if (controls_.recordingCheck) {
        controls_.recordingCheck->Enable(true);
        controls_.recordingCheck->SetValue(recording);
    }
    if (!recording)
        EnableClockAndPeriodControls(controls_, true);
}

bool TrybSerwisowy::RequireLink() {
    if (session_.LinkUsable())
        return true;
    // The link went away while the page still offered its settings: say so,
    // and offer nothing until the device has been read again.
    ProceduryOgolne(controls_.gauge).ShowStatusMessage(8);
    if (controls_.recordingCheck)
        controls_.recordingCheck->Enable(false);
    EnableClockAndPeriodControls(controls_, false);
    return false;
}

void TrybSerwisowy::AcceptClockSetting() {
    if (RequireLink())
        session_.RunScript(kClockSequence);
}

void TrybSerwisowy::SendSwitchSettings() {
    if (RequireLink())
        session_.RunScript(kSwitchSequence);
}

void TrybSerwisowy::AcceptPeriodSetting() {
    struct Field {
        wxTextCtrl* text;
        int max;
        std::uint8_t* value;
    };
    DeviceReadout& values = session_.Values();
    const Field fields[3] = {{controls_.periodHoursText, 23, &values.periodHours},
                             {controls_.periodMinutesText, 59, &values.periodMinutes},
                             {controls_.periodSecondsText, 59, &values.periodSeconds}};
    for (const Field& field : fields) {
        const std::string text = field.text ? std::string(field.text->GetValue().utf8_str()) : "";
        const std::optional<int> value = ReadPeriodField(text, field.max);
        if (!value) {
            ProceduryOgolne(controls_.gauge).ShowStatusMessage(4);
            return;
        }
        *field.value = static_cast<std::uint8_t>(*value);
    }
    if (RequireLink())
        session_.RunScript(kPeriodSequence);
}

void TrybSerwisowy::ReadBack() {
    session_.ReadBack();
}

void TrybSerwisowy::SayCommandsUnanswered() {
    Show(controls_.statusText,
         wxString::FromUTF8("Brak odpowiedzi na polecenia,\npomiary trwają dalej."));
}

void TrybSerwisowy::ShowProgress(const ScriptProgress& progress) {
    if (!controls_.statusText)
        return;
    Show(controls_.statusText,
         wxString::Format(wxString::FromUTF8(progress.readsOut ? "Odczyt rejestrów: %d z %d"
                                                               : "Zapis ustawień: %d z %d"),
                          progress.sent, progress.total));
    controls_.statusText->Update();
}
