// The extended-mode connection as the window shows it: the scan's port and
// speed, and the events of a read-out handed to the page.
#include "device/ObslugaUART.h"

#include "device/TrybSerwisowy.h"
#include "services/ControlRegistry.h"
#include "services/ProceduryOgolne.h"

#include <wx/textctrl.h>

namespace {

// WriteText inserts at the cursor, so without Clear the new text would join the old. A null field
// is passed over, which lets the events below call this unchecked.
void Show(wxTextCtrl* field, const wxString& text) {
    if (!field)
        return;
    field->Clear();
    field->WriteText(text);
}

} // namespace

void ObslugaUART::ExtendedBusy() {
    Show(controls_.statusText, wxString::FromUTF8("Port zajęty, spróbuj ponownie"));
}

void ObslugaUART::ExtendedPortReached(int port) {
    Show(controls_.comText, wxString::Format("%i", port));
}

void ObslugaUART::ExtendedTrying(int port, int baud) {
    Show(controls_.speedText, wxString::Format("%i", baud));
    // Each probe waits for its answer: say what is being tried.
    if (controls_.statusText) {
        // Show copes with a null field by itself; the check is for the Update() call after it,
        // which repaints at once instead of leaving the text to a later paint event.
        Show(controls_.statusText,
             wxString::Format(wxString::FromUTF8("Szukanie termometru: COM%i, %i bodów"), port,
                              baud));
        controls_.statusText->Update();
    }
}

void ObslugaUART::ExtendedConnected() {
    page_.ClearPage();
}

void ObslugaUART::ExtendedNotFound() {
    ProceduryOgolne(controls_.gauge).ShowStatusMessage(0);
}

void ObslugaUART::ExtendedLink(int port, int baud) {
    Show(controls_.comText, wxString::Format("%i", port));
    // A speed of 0 or less leaves the speed field as it was, while the port is written every time.
    if (baud > 0)
        Show(controls_.speedText, wxString::Format("%i", baud));
}

void ObslugaUART::CommandProgress(const dazod8o::ScriptProgress& progress) {
    page_.ShowProgress(progress);
}

void ObslugaUART::DeviceRefuses(int why) {
    // Any reason other than 1 shows message 2, so a new reason code would need its own case here.
    ProceduryOgolne(controls_.gauge).ShowStatusMessage(why == 1 ? 1 : 2);
}

void ObslugaUART::ReadoutValues(const dazod8o::DeviceReadout& values) {
    page_.ShowReadout(values);
}

void ObslugaUART::SettingsMade() {
    ProceduryOgolne(controls_.gauge).ShowStatusMessage(3);
}

void ObslugaUART::SequenceEnded() {
    // The event carries no outcome, so the gauge is reset the same way however the sequence ended.
    ProceduryOgolne(controls_.gauge).UpdateProgress(kProgressReset, 0);
}

void ObslugaUART::CommandsUnanswered() {
    page_.SayCommandsUnanswered();
}
