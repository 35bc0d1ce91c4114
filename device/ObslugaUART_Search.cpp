// Basic mode: the device search, the measurement request and replies, the
// link supervision and clearing the table.
#include "device/ObslugaUART.h"

#include "link/CComm.h"
#include "link/LinkBuffers.h"
#include "link/LinkState.h"
#include "link/LinkWorker.h"
#include "pipeline/ReadingPipeline.h"
#include "readings/ReplyTimeout.h"
#include "services/Boxes.h"
#include "services/ControlRegistry.h"
#include "services/ProceduryOgolne.h"
#include "services/Timery.h"

#include <cstring>
#include <wx/textctrl.h>

using namespace dazod8o;

namespace {

constexpr int kLastPort = kLastComPort;
constexpr int kNextPortMs = 100;
constexpr int kNextProbeMs = 110;
constexpr int kPollIntervalMs = 50;
void ShowPort(const wxString& text) {
    if (!portText)
        return;
    portText->Clear();
    portText->WriteText(text);
}

// The first port of the running search that exists but may not be opened.
int deniedPort = 0;

// Whether the measuring link's port was open at the last look: the port
// field follows it, so an adapter pulled out shows as gone until it is back.
bool portWasOpen = false;

void ShowLinkState() {
    const bool open = LinkPortOpen();
    if (open == portWasOpen || linkMode != LinkConnected)
        return;
    portWasOpen = open;
    ProgramReadings().LinkChanged(open);
    ShowPort(wxString::Format(wxString::FromUTF8(open ? "COM%i  OK" : "COM%i  odłączony"),
                              static_cast<int>(portNumber)));
}

// Said once, when the search found nothing: a port the user may not open
// is not "not there".
void ShowPortDenied(int port) {
    ShowBox(wxString::Format(
                wxString::FromUTF8("Brak uprawnień do otwarcia portu COM%d (%s).\n"
                                   "Aby korzystać z portów szeregowych, dodaj swoje konto do grupy "
                                   "dialout:\n    sudo usermod -aG dialout $USER\n"
                                   "a następnie wyloguj się i zaloguj ponownie."),
                port, wxString::FromUTF8(ComDevicePath(port).c_str())),
            wxString::FromUTF8("BŁĄD!"), wxOK | wxICON_ERROR);
}

void ShowPortBusy() {
    ShowPort(wxString::FromUTF8("Port zajęty, spróbuj ponownie"));
}

bool OpenForSearch(CComm& port) {
    return port.Open(static_cast<std::uint8_t>(portNumber), kSearchBaud, 8, 0, 0, 0);
}

} // namespace

void ObslugaUART::SearchDevice() {
    Timery timers;
    CComm port;
    if (portNumber == 1) {
        // A new search ends the link it replaces before touching ports; a
        // worker that does not end still holds its port.
        timers.StopPollTimer();
        if (!EndLink()) {
            ShowPortBusy();
            return;
        }
    }

    if (portNumber == 1)
        deniedPort = 0;
    while (portNumber <= kLastPort && !OpenForSearch(port)) {
        if (port.OpenDenied() && deniedPort == 0)
            deniedPort = portNumber;
        ++portNumber;
    }
    if (portNumber > kLastPort) {
        ShowPort(wxString::FromUTF8("COM nie podłączony"));
        linkMode = LinkIdle;
        if (deniedPort != 0)
            ShowPortDenied(deniedPort);
        return;
    }
    ShowPort(wxString::Format("COM%i", static_cast<int>(portNumber)));
    port.Close();

    if (!OpenForSearch(port)) {
        timers.StopStepTimer();
        timers.StartStepTimer(kNextPortMs);
        ++portNumber;
        return;
    }
    if (ProbeForThermometer(port)) {
        ShowPort(wxString::Format("COM%i  OK", static_cast<int>(portNumber)));
        portWasOpen = false; // until the link has the port
        ProgramReadings().LinkEnded();
        linkMode = LinkConnected;
        baudIndex = kSearchBaudIndex;
        StartLinkWorker();
        return;
    }
    ++portNumber;
    timers.StopStepTimer();
    timers.StartStepTimer(kNextProbeMs);
}

void ObslugaUART::QueueMeasureCommand() {
    static const std::uint8_t kRequest[] = {'>', 'T', 0};
    QueueTransmit(kRequest, sizeof kRequest); // dropped while one is still queued
}

std::int32_t ObslugaUART::ReplyTimeoutMs(std::int32_t baud, std::int32_t count) {
    return dazod8o::ReplyTimeoutMs(baud, count);
}

void ObslugaUART::StartReplyTimer(std::int32_t baud, std::int32_t count, const std::uint8_t* mark) {
    activityMark = mark;
    Timery timers;
    timers.StopTimeoutTimer();
    timers.StartTimeoutTimer(ReplyTimeoutMs(baud, count) + 1500);
}

void ObslugaUART::CheckLinkActivity() {
    Timery timers;
    const std::uint8_t* const written = ReceiveMark();
    if (written != activityMark) {
        activityMark = written;
        timers.StartTimeoutTimer(1000);
        return;
    }
    ProceduryOgolne messages;
    messages.ShowStatusMessage(8);
    messages.UpdateProgress(kProgressReset, 0);
    linkMode = LinkIdle;
    portNumber = 1;
    baudIndex = kNoBaudChosen;
    timers.StopPollTimer();
    EndLink(); // opens no port: whether it ended in time does not matter here
}

void ObslugaUART::PollMeasurementReply() {
    if (portActive == 0) {
        ProgramReadings().LinkEnded();
        return;
    }
    ShowLinkState();
    ProgramReadings().TakeReceived();
}

int ObslugaUART::ParseMeasurementText(const std::uint8_t* text, int count) {
    if (count <= 0)
        return 0;
    const std::string_view pending(reinterpret_cast<const char*>(text),
                                   static_cast<std::size_t>(count));
    return static_cast<int>(ProgramReadings().TakeBytes(pending));
}

void ObslugaUART::ClearMeasurementTable(int flag) {
    if (flag != 0)
        return;
    if (!AskYesNo(wxString::FromUTF8("Czy usunąć z tabeli wyniki dotychczasowych pomiarów?")))
        return;
    // Bytes that arrive meanwhile wait in the link's buffers and become rows
    // after the clear: the table is the GUI thread's alone.
    ProgramReadings().Clear();
}
