// The extended-mode connection: the scan for the command-mode escape and
// the reply lines of the command channel.
#include "device/ObslugaUART.h"

#include "device/ExtendedScanState.h"
#include "device/TrybSerwisowy.h"
#include "extended/CommandModeBytes.h"
#include "extended/StepEngineState.h"
#include "link/CComm.h"
#include "link/LinkBuffers.h"
#include "link/LinkState.h"
#include "link/LinkWorker.h"
#include "link/SysTime.h"
#include "pipeline/ReadingPipeline.h"
#include "readings/ReplyTimeout.h"
#include "services/ControlRegistry.h"
#include "services/ProceduryOgolne.h"
#include "services/Timery.h"

#include <wx/textctrl.h>

#include <algorithm>
#include <cstring>
#include <string_view>

using namespace dazod8o;

namespace {

constexpr int kLastPort = 254;
constexpr int kNextPortMs = 100;
constexpr int kNextProbeMs = 110;

// Sorts what the device sent since the last look: whole measurements go down
// the readings' path at once.
CommandModeBytes PassOnReadings(const std::uint8_t* bytes, std::size_t count, bool takeReply) {
    CommandModeBytes sorted =
        SortCommandModeBytes(std::string_view(reinterpret_cast<const char*>(bytes), count),
                             static_cast<char>(lineTerminator), takeReply);
    for (std::string_view measurement : sorted.measurements)
        ProgramReadings().TakeBytes(measurement);
    return sorted;
}

} // namespace

std::uint8_t scanStartState = 0;
int readingsWhileCommanded = 0;

void ObslugaUART::ConnectExtended() {
    Timery timers;
    CComm port;
    const auto next = [&](int ms) {
        timers.StopStepTimer();
        timers.StartStepTimer(ms);
    };
    if (scanStartState == 1) {
        scanStartState = 2;
        portNumber = 1;
        baudIndex = kNoBaudChosen;
    }
    linkMode = LinkExtendedSearch;
    while (portNumber <= kLastPort) {
        const auto portByte = static_cast<std::uint8_t>(portNumber);
        if (baudIndex == kNoBaudChosen) {
            // Does the port exist at all?
            if (!port.Open(portByte, 1200, 8, 0, 0, 0)) {
                ++portNumber;
                continue;
            }
            if (comText) {
                comText->Clear();
                comText->WriteText(wxString::Format("%i", static_cast<int>(portNumber)));
            }
            port.Close();
        }
        if (baudIndex == kNoBaudChosen) {
            baudIndex = 0;
        } else if (scanStartState == 0) {
            scanStartState = 1; // the very first attempt is made once more
        } else if (++baudIndex == kNoBaudChosen) {
            ++portNumber; // every speed tried: the next port on the next tick
            next(kNextPortMs);
            return;
        }
        const std::int32_t baud = baudTable[baudIndex];
        if (speedText) {
            speedText->Clear();
            speedText->WriteText(wxString::Format("%i", baud));
        }
        // Each probe waits for its answer: say what is being tried.
        if (statusText) {
            statusText->Clear();
            statusText->WriteText(wxString::Format(
                wxString::FromUTF8("Szukanie termometru: COM%i, %i bodów"), int(portNumber), baud));
            statusText->Update();
        }
        if (!port.Open(portByte, static_cast<std::uint32_t>(baud), 8, 0, 0, 0)) {
            next(kNextPortMs);
            return;
        }
        const std::uint8_t escape[] = {'+', '+', '+'};
        port.Write(escape, sizeof escape);
        char answer[21];
        const std::uint16_t received = port.ReadWithTimeout(
            answer, 20, static_cast<std::uint32_t>(ReplyTimeoutMs(baud, 3) + 1000));
        port.Close();
        if (received >= 2 && answer[0] == 'O' && answer[1] == 'K') {
            linkMode = LinkConnected;
            StartLinkWorker();
            SleepMs(200);
            TrybSerwisowy().StartExtendedSession();
            return;
        }
        next(kNextProbeMs);
        return;
    }
    linkMode = LinkIdle;
    portNumber = 1;
    baudIndex = kNoBaudChosen;
    ProceduryOgolne().ShowStatusMessage(0);
}

void ObslugaUART::PollExtendedReply() {
    if (portActive == 0)
        return;
    if (lineReady == 1) {
        // A line found on one tick is handled on the next.
        TrybSerwisowy().HandleExtendedReply(lineBuffer);
        lineReady = 0;
        return;
    }
    TakeCommandModeBytes();
    if (lineReady == 1)
        Timery().StopTimeoutTimer();
}

bool ObslugaUART::TakeCommandModeBytes() {
    if (lineReady == 1)
        return false;
    bool arriving = false;
    std::size_t readings = 0;
    ConsumeReceived([&](const std::uint8_t* bytes, std::size_t count) {
        const CommandModeBytes sorted = PassOnReadings(bytes, count, true);
        readings = sorted.measurements.size();
        if (sorted.reply) {
            const std::size_t length = std::min(sorted.reply->size(), sizeof lineBuffer - 1);
            std::memcpy(lineBuffer, sorted.reply->data(), length);
            lineBuffer[length] = 0;
            lineReady = 1;
        }
        arriving = sorted.replyArriving;
        return sorted.done;
    });
    if (readings > 0) {
        // Readings are no reply still arriving: they give it no more time.
        readingsWhileCommanded += static_cast<int>(readings);
        activityMark = ReceiveMark();
    }
    return arriving;
}

const std::uint8_t* ObslugaUART::StageExtendedCommand(const std::uint8_t* bytes,
                                                      std::size_t count) {
    // Readings that came before the command are readings still; any other
    // old bytes must not be taken as its reply.
    const std::uint8_t* const mark =
        StageCommand(bytes, count, [](const std::uint8_t* pending, std::size_t waiting) {
            return PassOnReadings(pending, waiting, false).done;
        });
    readingsWhileCommanded = 0;
    return mark;
}

void ObslugaUART::CheckCommandReply() {
    const bool arriving = TakeCommandModeBytes();
    if (lineReady == 1)
        return; // the reply came just now: the next poll tick handles it
    const std::uint8_t* const written = ReceiveMark();
    if (arriving && written != activityMark) {
        activityMark = written;
        Timery().StartTimeoutTimer(1000);
        return;
    }
    if (readingsWhileCommanded == 0) {
        CheckLinkActivity(); // nothing at all came: the device is silent
        return;
    }
    // The device measures on, in data mode, but took no command: the
    // read-out ends and the link goes on as it was.
    IdleStepEngine();
    linkMode = LinkConnected;
    ProceduryOgolne().UpdateProgress(kProgressReset, 0);
    TrybSerwisowy().SayCommandsUnanswered();
}
