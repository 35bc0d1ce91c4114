#include "session/DeviceSession.h"

#include "extended/CommandModeBytes.h"
#include "extended/DeviceValues.h"
#include "link/CComm.h"
#include "pipeline/ReadingPipeline.h"
#include "readings/MeasurementReply.h"
#include "readings/ReplyTimeout.h"

#include <algorithm>
#include <ctime>
#include <string_view>

namespace dazod8o {

namespace {

constexpr int kNextPortMs = 100;
constexpr int kNextProbeMs = 110;
constexpr int kPollIntervalMs = 50;
// The device takes its first command this long after the escape's answer.
constexpr int kExtendedSettleMs = 200;
constexpr char kCarriageReturn = 13;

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

DeviceSession::DeviceSession(ReadingPipeline& readings, SessionClock& clock)
    : readings_(readings), clock_(clock), self_(std::make_shared<DeviceSession*>(this)) {
    engine_.Idle();
    values_.time = values_.date = values_.weekday = values_.number = values_.version = " ";
}

DeviceSession::~DeviceSession() {
    self_.reset(); // answers still on their way find nobody
    JoinProbe();
}

bool DeviceSession::LinkUsable() const {
    return link_.Active() && (mode_ == LinkConnected || mode_ == LinkCommandMode);
}

void DeviceSession::OnStepTimer() {
    if (extendedOpening_) {
        extendedOpening_ = false;
        extended_->ExtendedConnected();
        StartExtended();
    } else if (mode_ == LinkExtendedSearch) {
        ConnectExtended();
    } else {
        SearchStep();
    }
}

void DeviceSession::OnTimeoutTimer() {
    if (mode_ == LinkCommandMode)
        CheckCommandReply();
    else
        CheckLinkActivity();
}

void DeviceSession::OnPollTimer() {
    if (mode_ == LinkCommandMode)
        PollExtendedReply();
    else
        PollMeasurementReply();
}

// The probe.

void DeviceSession::StartProbe(std::function<void(unsigned)> probe) {
    JoinProbe(); // one that has answered: the join is immediate
    probing_ = true;
    const unsigned generation = generation_;
    probe_ = std::thread([probe = std::move(probe), generation] { probe(generation); });
}

void DeviceSession::JoinProbe() {
    if (probe_.joinable())
        probe_.join();
}

// Search and measuring.

void DeviceSession::Search(int onlyPort) {
    ++generation_; // a probe still running answers for nobody
    onlyPort_ = onlyPort;
    link_.SetPort(onlyPort != 0 ? onlyPort : 1);
    starting_ = true;
    SearchStep();
}

void DeviceSession::SearchStep() {
    if (probing_) {
        // The port is the probe's until it answers; this step comes then.
        pendingStep_ = [this] { SearchStep(); };
        return;
    }
    const int first = onlyPort_ != 0 ? onlyPort_ : 1;
    const int last = onlyPort_ != 0 ? onlyPort_ : kLastComPort;
    if (starting_ || link_.Port() == first) {
        starting_ = false;
        // A new search ends the link it replaces before touching ports; a
        // worker that does not end still holds its port.
        clock_.StopPoll();
        if (!EndLink()) {
            listener_->PortBusy();
            return;
        }
        deniedPort_ = 0;
    }
    CComm port;
    const auto open = [&] {
        return port.Open(static_cast<std::uint8_t>(link_.Port()), kSearchBaud, 8, 0, 0, 0);
    };
    while (link_.Port() <= last && !open()) {
        if (port.OpenDenied() && deniedPort_ == 0)
            deniedPort_ = link_.Port();
        link_.SetPort(link_.Port() + 1);
    }
    if (link_.Port() > last) {
        mode_ = LinkIdle;
        listener_->NotFound(deniedPort_);
        return;
    }
    const int number = link_.Port();
    listener_->SearchReached(number);
    port.Close();
    // The probe waits up to two seconds for an answer: on a thread of its own.
    std::weak_ptr<DeviceSession*> self = self_;
    SessionClock& clock = clock_;
    StartProbe([self, &clock, number](unsigned generation) {
        CComm probed;
        const bool opened = probed.Open(static_cast<std::uint8_t>(number), kSearchBaud, 8, 0, 0, 0);
        std::string answer;
        const bool found = opened && ProbeForThermometer(probed, &answer);
        clock.Post([self, generation, opened, found, answer = std::move(answer)]() mutable {
            if (const auto session = self.lock())
                (*session)->ProbeAnswered(generation, opened && found, !opened, std::move(answer));
        });
    });
}

bool DeviceSession::TakeProbeAnswer(unsigned generation) {
    JoinProbe();
    probing_ = false;
    std::function<void()> next = std::move(pendingStep_);
    pendingStep_ = nullptr;
    if (generation == generation_)
        return true;
    // The search or scan it belonged to was replaced or ended: the step
    // asked for meanwhile comes now.
    if (next)
        next();
    return false;
}

void DeviceSession::ProbeAnswered(unsigned generation, bool found, bool openFailed,
                                  std::string answer) {
    if (!TakeProbeAnswer(generation))
        return;
    if (found) {
        listener_->Found(link_.Port());
        mode_ = LinkConnected;
        link_.SetBaudIndex(kSearchBaudIndex);
        StartLink();
        measuring_ = true;
        // The probe's own answer is the search's; readings that came after it
        // in the same read are readings, handed on with the first poll (once
        // the owner has its consumers in place).
        const ReplyScan first = ScanMeasurementReply(answer);
        if (first.outcome == ReplyScan::Complete)
            probeRest_ = answer.substr(first.consumed);
        return;
    }
    link_.SetPort(link_.Port() + 1);
    clock_.StopStep();
    clock_.StartStep(openFailed ? kNextPortMs : kNextProbeMs);
}

bool DeviceSession::Connect(int port, int baudIndex) {
    ++generation_;
    link_.SetPort(port);
    link_.SetBaudIndex(baudIndex);
    mode_ = LinkConnected;
    const bool started = StartLink();
    measuring_ = true;
    return started;
}

bool DeviceSession::StartLink() {
    // A gap going on ends with the link it began on.
    readings_.LinkEnded();
    portWasOpen_ = false; // until the worker has the port
    measuring_ = false;
    probeRest_.clear();
    awaitingReply_ = false;
    lineReady_ = false;
    const bool started = link_.Launch();
    // A worker may already be storing bytes: the poll starts from nothing.
    link_.ResetBuffers();
    clock_.StartPoll(kPollIntervalMs);
    const auto now = std::chrono::steady_clock::now();
    nextMeasure_ = now;
    lastReading_ = now;
    readingsSeen_ = readings_.Delivered();
    silent_ = false;
    return started;
}

bool DeviceSession::Stop() {
    ++generation_;
    pendingStep_ = nullptr;
    extendedOpening_ = false;
    clock_.StopStep();
    clock_.StopTimeout();
    clock_.StopPoll();
    const bool ended = EndLink();
    // No link is left to read out or measure on: the extended mode scans
    // afresh rather than talk to a port nobody holds.
    if (ended) {
        mode_ = LinkIdle;
        engine_.Idle();
    }
    return ended;
}

bool DeviceSession::EndLink() {
    if (!link_.End())
        return false;
    // What the worker received before it ended is readings still.
    readings_.TakeReceived(link_);
    readings_.LinkEnded();
    EndMeasuring();
    return true;
}

void DeviceSession::EndMeasuring() {
    probeRest_.clear();
    if (!measuring_)
        return;
    measuring_ = false;
    listener_->MeasuringEnded();
}

void DeviceSession::LeaveSearch() {
    clock_.StopStep();
    if (mode_ != LinkConnected && mode_ != LinkCommandMode) {
        ++generation_;
        pendingStep_ = nullptr;
        mode_ = LinkIdle;
    }
}

void DeviceSession::QueueMeasureCommand() {
    static const std::uint8_t kRequest[] = {'>', 'T', 0};
    link_.QueueTransmit(kRequest, sizeof kRequest);
}

void DeviceSession::StartReplyTimer(std::int32_t baud, std::int32_t count,
                                    const std::uint8_t* mark) {
    activityMark_ = mark;
    clock_.StopTimeout();
    clock_.StartTimeout(ReplyTimeoutMs(baud, count) + 1500);
}

void DeviceSession::CheckLinkActivity() {
    const std::uint8_t* const written = link_.ReceiveMark();
    if (written != activityMark_) {
        activityMark_ = written;
        clock_.StartTimeout(1000);
        return;
    }
    // The state first: the box the listener shows runs the timers.
    mode_ = LinkIdle;
    link_.SetPort(1);
    link_.SetBaudIndex(kNoBaudChosen);
    clock_.StopPoll();
    engine_.Idle();
    awaitingReply_ = false;
    lineReady_ = false;
    link_.End(); // opens no port: whether it ended in time does not matter here
    // A gap that began when the port went ends with the link.
    readings_.LinkEnded();
    EndMeasuring();
    extended_->LinkSilent();
}

void DeviceSession::WatchPort() {
    const bool open = link_.PortOpen();
    if (open == portWasOpen_ || (mode_ != LinkConnected && mode_ != LinkCommandMode))
        return;
    portWasOpen_ = open;
    // Readings come on any link, so a port gone is a gap whatever the link
    // is doing; the port field shows only the search's.
    readings_.LinkChanged(open);
    if (measuring_)
        listener_->PortChanged(link_.Port(), open);
}

void DeviceSession::WatchSilence() {
    if (silenceLimit_.count() <= 0)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (readings_.Delivered() != readingsSeen_) {
        readingsSeen_ = readings_.Delivered();
        lastReading_ = now;
        if (silent_)
            listener_->ReadingsResumed();
        silent_ = false;
    } else if (!silent_ && now - lastReading_ >= silenceLimit_) {
        silent_ = true;
        listener_->ReadingsStopped(
            std::chrono::duration_cast<std::chrono::seconds>(now - lastReading_).count());
    }
}

void DeviceSession::PollMeasurementReply() {
    if (!link_.Active()) {
        readings_.LinkEnded();
        return;
    }
    WatchPort();
    if (!probeRest_.empty()) {
        const std::string rest = std::move(probeRest_);
        probeRest_.clear();
        readings_.TakeBytes(rest);
    }
    readings_.TakeReceived(link_);
    WatchSilence();
    if (measureInterval_.count() > 0 && mode_ == LinkConnected) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= nextMeasure_) {
            QueueMeasureCommand();
            nextMeasure_ += measureInterval_;
            if (nextMeasure_ < now)
                nextMeasure_ = now + measureInterval_;
        }
    }
}

// The extended mode.

void DeviceSession::StartExtended() {
    if (mode_ == LinkConnected && link_.Active()) {
        extended_->ExtendedLink(link_.Port(), link_.Baud());
        RunScript(kOpeningSequence);
        return;
    }
    ++generation_;
    // The scan opens ports: a link still running (a sequence stuck on a
    // reply, say) ends first, and while its worker will not, its port is
    // busy and nothing is opened.
    if (!EndLink()) {
        extended_->ExtendedBusy();
        return;
    }
    clock_.StopPoll();
    clock_.StopTimeout();
    mode_ = LinkIdle;
    link_.SetPort(1);
    link_.SetBaudIndex(kNoBaudChosen);
    ConnectExtended();
}

void DeviceSession::ConnectExtended() {
    if (probing_) {
        pendingStep_ = [this] { ConnectExtended(); };
        return;
    }
    const auto next = [this](int ms) {
        clock_.StopStep();
        clock_.StartStep(ms);
    };
    if (scanStartState_ == 1) {
        scanStartState_ = 2;
        link_.SetPort(1);
        link_.SetBaudIndex(kNoBaudChosen);
    }
    mode_ = LinkExtendedSearch;
    CComm port;
    while (link_.Port() <= kLastComPort) {
        const auto portByte = static_cast<std::uint8_t>(link_.Port());
        if (link_.BaudIndex() == kNoBaudChosen) {
            // Does the port exist at all?
            if (!port.Open(portByte, 1200, 8, 0, 0, 0)) {
                link_.SetPort(link_.Port() + 1);
                continue;
            }
            extended_->ExtendedPortReached(link_.Port());
            port.Close();
        }
        if (link_.BaudIndex() == kNoBaudChosen) {
            link_.SetBaudIndex(0);
        } else if (scanStartState_ == 0) {
            scanStartState_ = 1; // the very first attempt is made once more
        } else {
            link_.SetBaudIndex(link_.BaudIndex() + 1);
            if (link_.BaudIndex() == kNoBaudChosen) {
                link_.SetPort(link_.Port() + 1); // every speed tried: the next port next tick
                next(kNextPortMs);
                return;
            }
        }
        const std::int32_t baud = link_.Baud();
        extended_->ExtendedTrying(link_.Port(), baud);
        // The escape's answer takes up to a second: on the probe's thread.
        std::weak_ptr<DeviceSession*> self = self_;
        SessionClock& clock = clock_;
        StartProbe([self, &clock, portByte, baud](unsigned generation) {
            CComm probed;
            bool opened = probed.Open(portByte, static_cast<std::uint32_t>(baud), 8, 0, 0, 0);
            bool answered = false;
            if (opened) {
                const std::uint8_t escape[] = {'+', '+', '+'};
                probed.Write(escape, sizeof escape);
                char answer[21];
                const std::uint16_t received = probed.ReadWithTimeout(
                    answer, 20, static_cast<std::uint32_t>(ReplyTimeoutMs(baud, 3) + 1000));
                probed.Close();
                answered = received >= 2 && answer[0] == 'O' && answer[1] == 'K';
            }
            clock.Post([self, generation, opened, answered] {
                if (const auto session = self.lock())
                    (*session)->ExtendedProbeAnswered(generation, opened, answered);
            });
        });
        return;
    }
    mode_ = LinkIdle;
    link_.SetPort(1);
    link_.SetBaudIndex(kNoBaudChosen);
    extended_->ExtendedNotFound();
}

void DeviceSession::ExtendedProbeAnswered(unsigned generation, bool opened, bool answered) {
    if (!TakeProbeAnswer(generation))
        return;
    clock_.StopStep();
    if (!opened) {
        clock_.StartStep(kNextPortMs);
    } else if (answered) {
        mode_ = LinkConnected;
        StartLink();
        // The read-out starts on the step timer, once the device has settled.
        extendedOpening_ = true;
        clock_.StartStep(kExtendedSettleMs);
    } else {
        clock_.StartStep(kNextProbeMs);
    }
}

void DeviceSession::RunScript(const Script& codes) {
    engine_.Run(codes, *this);
}

void DeviceSession::SettleSequence() {
    if (mode_ != LinkCommandMode || !link_.Active() || engine_.IsIdle()) {
        engine_.Idle();
        return;
    }
    // The device is in command mode: abandoning the sequence here would
    // leave it there, sending no readings.
    if (awaitingReply_ || lineReady_)
        return;
    RunScript(kBackToDataMode);
}

void DeviceSession::SendCommand(const std::uint8_t* bytes, std::size_t count) {
    if (count == 0 || count > kLinkBufferSize)
        return;
    lineTerminator_ = kCarriageReturn;
    // Readings that came before the command are readings still; any other
    // old bytes must not be taken as its reply.
    const std::uint8_t* const mark =
        link_.StageCommand(bytes, count, [this](const std::uint8_t* pending, std::size_t waiting) {
            const CommandModeBytes sorted = SortCommandModeBytes(
                std::string_view(reinterpret_cast<const char*>(pending), waiting), lineTerminator_,
                false);
            for (std::string_view measurement : sorted.measurements)
                readings_.TakeBytes(measurement);
            return sorted.done;
        });
    readingsWhileCommanded_ = 0;
    awaitingReply_ = true;
    StartReplyTimer(link_.Baud(), static_cast<std::int32_t>(count), mark);
}

void DeviceSession::PollExtendedReply() {
    if (!link_.Active())
        return;
    WatchPort();
    if (lineReady_) {
        // A line found on one tick is handled on the next. Taken first: a
        // box the handling shows runs the timers, and the line is handled once.
        const std::string line = line_;
        lineReady_ = false;
        engine_.HandleReply(line.c_str(), *this);
        return;
    }
    TakeCommandModeBytes();
    if (lineReady_)
        clock_.StopTimeout();
}

bool DeviceSession::TakeCommandModeBytes() {
    if (lineReady_)
        return false;
    bool arriving = false;
    std::size_t readings = 0;
    link_.ConsumeReceived([&](const std::uint8_t* bytes, std::size_t count) {
        const CommandModeBytes sorted = SortCommandModeBytes(
            std::string_view(reinterpret_cast<const char*>(bytes), count), lineTerminator_, true);
        for (std::string_view measurement : sorted.measurements)
            readings_.TakeBytes(measurement);
        readings = sorted.measurements.size();
        if (sorted.reply) {
            line_.assign(sorted.reply->data(), std::min(sorted.reply->size(), kLinkBufferSize - 1));
            lineReady_ = true;
            awaitingReply_ = false;
        }
        arriving = sorted.replyArriving;
        return sorted.done;
    });
    if (readings > 0) {
        // Readings are no reply still arriving: they give it no more time.
        readingsWhileCommanded_ += static_cast<int>(readings);
        activityMark_ = link_.ReceiveMark();
    }
    return arriving;
}

void DeviceSession::CheckCommandReply() {
    const bool arriving = TakeCommandModeBytes();
    if (lineReady_)
        return; // the reply came just now: the next poll tick handles it
    const std::uint8_t* const written = link_.ReceiveMark();
    if (arriving && written != activityMark_) {
        activityMark_ = written;
        clock_.StartTimeout(1000);
        return;
    }
    if (readingsWhileCommanded_ == 0) {
        CheckLinkActivity(); // nothing at all came: the device is silent
        return;
    }
    // The device measures on, in data mode, but took no command: the
    // read-out ends and the link goes on as it was.
    engine_.Idle();
    awaitingReply_ = false;
    mode_ = LinkConnected;
    extended_->SequenceEnded();
    extended_->CommandsUnanswered();
}

// The engine's steps.

void DeviceSession::Send(StepCode code) {
    // What runs, in words: a read-out takes several seconds.
    const ScriptProgress progress = engine_.Progress();
    if (progress.total > 0 && !progress.shown)
        extended_->CommandProgress(progress);
    if (const auto command = StepCommand(code, values_, LocalNow())) {
        SendCommand(reinterpret_cast<const std::uint8_t*>(command->data()), command->size());
        if (code == StepCode::SendEscape)
            mode_ = LinkCommandMode;
    }
}

bool DeviceSession::Check(StepCode code, const char* line) {
    if (!StepReply(code, line, values_))
        return false;
    if (code == StepCode::ExpectOnlineOk)
        mode_ = LinkConnected;
    return true;
}

void DeviceSession::Act(StepCode code) {
    if (code == StepCode::CheckDeviceState) {
        if (values_.switches & SwitchBit(2)) {
            extended_->DeviceRefuses(1);
            engine_.LandOnEndOfScript();
        } else if (values_.switches & SwitchBit(3)) {
            extended_->DeviceRefuses(2);
            engine_.LandOnEndOfScript();
        } else {
            engine_.AppendAfterCurrentStep(kReadoutSequence);
        }
    } else if (code == StepCode::ShowReadout) {
        extended_->ReadoutValues(values_, engine_.SetsDevice());
    }
}

void DeviceSession::Report() {
    extended_->SettingsMade();
}

void DeviceSession::Finished() {
    extended_->SequenceEnded();
}

} // namespace dazod8o
