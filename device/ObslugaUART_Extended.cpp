// The extended-mode connection as the window shows it: the scan's port and
// speed, and the events of a read-out handed to the page.
#include "device/ObslugaUART.h"

#include "device/TrybSerwisowy.h"
#include "services/ControlRegistry.h"
#include "services/ProceduryOgolne.h"

#include <wx/textctrl.h>

namespace {

void Show(wxTextCtrl* field, const wxString& text) {
    if (!field)
        return;
    field->Clear();
    field->WriteText(text);
}

} // namespace

void ObslugaUART::ExtendedBusy() {
    Show(statusText, wxString::FromUTF8("Port zajęty, spróbuj ponownie"));
}

void ObslugaUART::ExtendedPortReached(int port) {
    Show(comText, wxString::Format("%i", port));
}

void ObslugaUART::ExtendedTrying(int port, int baud) {
    Show(speedText, wxString::Format("%i", baud));
    // Each probe waits for its answer: say what is being tried.
    if (statusText) {
        Show(statusText,
             wxString::Format(wxString::FromUTF8("Szukanie termometru: COM%i, %i bodów"), port,
                              baud));
        statusText->Update();
    }
}

void ObslugaUART::ExtendedConnected() {
    if (page_)
        page_->ClearPage();
}

void ObslugaUART::ExtendedNotFound() {
    ProceduryOgolne().ShowStatusMessage(0);
}

void ObslugaUART::ExtendedLink(int port, int baud) {
    Show(comText, wxString::Format("%i", port));
    if (baud > 0)
        Show(speedText, wxString::Format("%i", baud));
}

void ObslugaUART::CommandProgress(const dazod8o::ScriptProgress& progress) {
    if (page_)
        page_->ShowProgress(progress);
}

void ObslugaUART::DeviceRefuses(int why) {
    ProceduryOgolne().ShowStatusMessage(why == 1 ? 1 : 2);
}

void ObslugaUART::ReadoutValues(const dazod8o::DeviceReadout& values) {
    if (page_)
        page_->ShowReadout(values);
}

void ObslugaUART::SettingsMade() {
    ProceduryOgolne().ShowStatusMessage(3);
}

void ObslugaUART::SequenceEnded() {
    ProceduryOgolne().UpdateProgress(kProgressReset, 0);
}

void ObslugaUART::CommandsUnanswered() {
    if (page_)
        page_->SayCommandsUnanswered();
}
