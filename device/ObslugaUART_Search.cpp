// Basic mode as the window shows it: the search and the port field, the
// measurement request and replies, clearing the table, the files.
#include "device/ObslugaUART.h"

#include "link/CComm.h"
#include "pipeline/ReadingPipeline.h"
#include "readings/ReplyTimeout.h"
#include "services/MeasurementFiles.h"
#include "toolkit/Boxes.h"
#include "toolkit/FileJobs.h"

#include <wx/textctrl.h>

using namespace dazod8o;

void ObslugaUART::ShowPort(const wxString& text) {
    if (!portText_)
        return;
    portText_->Clear();
    portText_->WriteText(text);
}

void ObslugaUART::SearchDevice() {
    session_.SearchStep();
}

void ObslugaUART::QueueMeasureCommand() {
    session_.QueueMeasureCommand();
}

std::int32_t ObslugaUART::ReplyTimeoutMs(std::int32_t baud, std::int32_t count) {
    return dazod8o::ReplyTimeoutMs(baud, count);
}

void ObslugaUART::SearchReached(int port) {
    ShowPort(wxString::Format("COM%i", port));
}

void ObslugaUART::Found(int port) {
    ShowPort(wxString::Format("COM%i  OK", port));
    portLost_ = false;
    if (audit_)
        audit_->Record(dazod8o::audit::kDeviceFound, "COM" + std::to_string(port));
}

void ObslugaUART::NotFound(int deniedPort) {
    ShowPort(wxString::FromUTF8("COM nie podłączony"));
    // Said once, when the search found nothing: a port the user may not open
    // is not "not there".
    if (deniedPort == 0)
        return;
    ShowBox(wxString::Format(
                wxString::FromUTF8("Brak uprawnień do otwarcia portu COM%d (%s).\n"
                                   "Aby korzystać z portów szeregowych, dodaj swoje konto do grupy "
                                   "dialout:\n    sudo usermod -aG dialout $USER\n"
                                   "a następnie wyloguj się i zaloguj ponownie."),
                deniedPort, wxString::FromUTF8(ComDevicePath(deniedPort).c_str())),
            wxString::FromUTF8("BŁĄD!"), wxOK | wxICON_ERROR);
}

void ObslugaUART::PortBusy() {
    ShowPort(wxString::FromUTF8("Port zajęty, spróbuj ponownie"));
}

// The port field follows the measuring link's port, so an adapter pulled out
// shows as gone until it is back.
void ObslugaUART::PortChanged(int port, bool open) {
    ShowPort(wxString::Format(wxString::FromUTF8(open ? "COM%i  OK" : "COM%i  odłączony"), port));
    if (audit_ && (!open || portLost_))
        audit_->Record(open ? dazod8o::audit::kDeviceBack : dazod8o::audit::kDeviceLost,
                       "COM" + std::to_string(port));
    portLost_ = !open;
}

void ObslugaUART::MeasuringEnded() {
    // No link measures: the measure tool must not ask one of another speed.
    ShowPort(wxEmptyString);
}

int ObslugaUART::ParseMeasurementText(const std::uint8_t* text, int count) {
    if (count <= 0)
        return 0;
    const std::string_view pending(reinterpret_cast<const char*>(text),
                                   static_cast<std::size_t>(count));
    return static_cast<int>(readings_.TakeBytes(pending));
}

void ObslugaUART::ClearMeasurementTable(int flag) {
    if (flag != 0)
        return;
    if (!AskYesNo(wxString::FromUTF8("Czy usunąć z tabeli wyniki dotychczasowych pomiarów?")))
        return;
    // Bytes that arrive meanwhile wait in the link's buffers and become rows
    // after the clear: the table is the GUI thread's alone.
    readings_.Clear();
}

bool ObslugaUART::SaveMeasurementFile(MeasurementModel& model, FileJobs& files,
                                      const wxString& startFolder, ProgramRecording& recording,
                                      WorkbookSaving& workbooks) {
    return files_.Save(model, files, startFolder, recording, workbooks);
}

void ObslugaUART::LoadMeasurementFile(MeasurementModel& model, FileJobs& files,
                                      const wxString& startFolder) {
    if (SayFileStillBusy(files))
        return;
    ShowPort(wxEmptyString);
    files_.Load(model, files, startFolder);
}

void ObslugaUART::ParseMeasurementFile(MeasurementModel& model, FileJobs& files,
                                       const wxString& path) {
    files_.Parse(model, files, path);
}
