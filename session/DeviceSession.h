// One thermometer's session: the link, the search for the device, measuring,
// the watch on its port and on its silence, and the extended mode's step
// engine with the values it read. No toolkit: the window program and the
// logger each compose one, with their own clock and listener.
#pragma once

#include "extended/ExtendedProtocol.h"
#include "extended/StepEngine.h"
#include "link/Link.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace dazod8o {

class ReadingPipeline;

// What the link is doing.
enum : std::uint8_t {
    LinkStartup = 0,
    LinkIdle = 1,
    LinkConnected = 2,
    LinkCommandMode = 3,
    LinkExtendedSearch = 4,
};

// The owner's timers and its thread. The session is driven by three timers
// (one attempt of a search per step tick, replies watched by the time-out,
// received bytes taken on each poll) and never waits itself.
class SessionClock {
public:
    virtual ~SessionClock() = default;
    virtual void StartStep(int ms) = 0;
    virtual void StopStep() = 0;
    virtual void StartTimeout(int ms) = 0;
    virtual void StopTimeout() = 0;
    virtual void StartPoll(int ms) = 0;
    virtual void StopPoll() = 0;
    // Runs `work` on the owner's thread soon; may be called from any thread.
    virtual void Post(std::function<void()> work) = 0;
};

// What the owner hears of the search and of measuring; called on the owner's
// thread. Each has a default that does nothing, so an owner overrides what
// it shows.
class SessionListener {
public:
    virtual ~SessionListener() = default;
    // The search is at `port`, which exists; its probe runs.
    virtual void SearchReached(int /*port*/) {}
    virtual void Found(int /*port*/) {}
    // No port answered; `deniedPort` is the first one this user may not
    // open (0: none).
    virtual void NotFound(int /*deniedPort*/) {}
    // A link could not end: its port is still held by a search.
    virtual void PortBusy() {}
    // The measuring link's port vanished or is back.
    virtual void PortChanged(int /*port*/, bool /*open*/) {}
    // The link the search found has ended (stopped, replaced by the extended
    // mode's scan, or fallen silent): nothing measures on it any more.
    virtual void MeasuringEnded() {}
    // No readings for `seconds` (only with a silence limit set), and their
    // return.
    virtual void ReadingsStopped(long long /*seconds*/) {}
    virtual void ReadingsResumed() {}
};

// What the owner hears of the extended mode; called on the owner's thread.
class ExtendedListener {
public:
    virtual ~ExtendedListener() = default;
    // The scan could not start: a link still holds its port.
    virtual void ExtendedBusy() {}
    // The scan: a port that exists, a speed being tried.
    virtual void ExtendedPortReached(int /*port*/) {}
    virtual void ExtendedTrying(int /*port*/, int /*baud*/) {}
    // The device took the escape: its read-out may start.
    virtual void ExtendedConnected() {}
    virtual void ExtendedNotFound() {}
    // The port and speed of the link a read-out starts on.
    virtual void ExtendedLink(int /*port*/, int /*baud*/) {}
    // A command of a running sequence is about to go.
    virtual void CommandProgress(const ScriptProgress& /*progress*/) {}
    // The device is in basic mode (1) or registers thermometers (2): it
    // takes no read-out.
    virtual void DeviceRefuses(int /*why*/) {}
    // The values read; `readBack`: after a setting, not a new read-out.
    virtual void ReadoutValues(const DeviceReadout& /*values*/, bool /*readBack*/) {}
    // A setting was made and read back.
    virtual void SettingsMade() {}
    // A sequence ended, or was abandoned.
    virtual void SequenceEnded() {}
    // The device went on measuring but took no command.
    virtual void CommandsUnanswered() {}
    // Nothing came within a command's reply time: the link has ended.
    virtual void LinkSilent() {}
};

class DeviceSession : private StepActions {
public:
    DeviceSession(ReadingPipeline& readings, SessionClock& clock);
    ~DeviceSession() override;
    DeviceSession(const DeviceSession&) = delete;
    DeviceSession& operator=(const DeviceSession&) = delete;

    void SetListener(SessionListener* listener) { listener_ = listener ? listener : &quiet_; }
    void SetExtendedListener(ExtendedListener* listener) {
        extended_ = listener ? listener : &quietExtended_;
    }

    Link& TheLink() { return link_; }
    const Link& TheLink() const { return link_; }
    std::uint8_t Mode() const { return mode_; }
    // Tests start from a mode without the device that leads to it.
    void SetModeForTesting(std::uint8_t mode) { mode_ = mode; }
    int Port() const { return link_.Port(); }
    // A link runs and takes commands or readings.
    bool LinkUsable() const;
    // The link is the one the search found (or Connect made): measurements
    // are asked for on it. Not a link the extended mode's scan made.
    bool Measuring() const { return measuring_ && link_.Active(); }
    // A probe waits for a port's answer on its thread.
    bool Probing() const { return probing_; }

    // The owner's timers.
    void OnStepTimer();
    void OnTimeoutTimer();
    void OnPollTimer();

    // A search from the first port; with `onlyPort` that port alone.
    void Search(int onlyPort = 0);
    // One step of the search from where it stands.
    void SearchStep();
    // Asks the device for one measurement (dropped while one is still queued).
    void QueueMeasureCommand();
    // The device is asked for a measurement this often while connected (0:
    // only when asked).
    void SetMeasureInterval(std::chrono::milliseconds interval) { measureInterval_ = interval; }
    // Readings not coming for this long are told once, and their return (0:
    // not watched).
    void SetSilenceLimit(std::chrono::milliseconds limit) { silenceLimit_ = limit; }
    // Measuring on a port found by other means.
    bool Connect(int port, int baudIndex);
    // Ends the link and any search or sequence; false while its worker still
    // holds the port.
    bool Stop();
    // A search going on ends (the extended page was opened).
    void LeaveSearch();

    // The extended mode: reads the device out on the running link, or scans
    // ports and speeds for one that takes commands.
    void StartExtended();
    void RunScript(const Script& codes);
    // The window was activated or left (a box came or went): a sequence
    // waiting for the device's reply goes on to its end; one stuck on a
    // reply that did not fit returns the device to data mode; otherwise the
    // engine becomes idle.
    void SettleSequence();
    DeviceReadout& Values() { return values_; }
    const DeviceReadout& Values() const { return values_; }
    StepEngine& Engine() { return engine_; }
    const StepEngine& Engine() const { return engine_; }
    // Places an extended-mode command for the worker, readings kept, and arms
    // the reply time-out.
    void SendCommand(const std::uint8_t* bytes, std::size_t count);
    // The reply line waiting for the engine (after a poll found one).
    bool LineReady() const { return lineReady_; }
    const std::string& Line() const { return line_; }

private:
    // Step actions of the engine.
    void Send(StepCode code) override;
    bool Check(StepCode code, const char* line) override;
    void Act(StepCode code) override;
    void Report() override;
    void Finished() override;

    bool StartLink();
    // Ends the link and hands on what it had received; false while its
    // worker still holds the port.
    bool EndLink();
    // The search's link is no longer measured on.
    void EndMeasuring();
    // The probe has answered: true when the answer still counts, else the
    // step asked for meanwhile has run.
    bool TakeProbeAnswer(unsigned generation);
    void ProbeAnswered(unsigned generation, bool found, bool openFailed, std::string answer);
    void ExtendedProbeAnswered(unsigned generation, bool opened, bool answered);
    void ConnectExtended();
    void CheckLinkActivity();
    void CheckCommandReply();
    void PollMeasurementReply();
    void PollExtendedReply();
    bool TakeCommandModeBytes();
    void WatchPort();
    void WatchSilence();
    void StartReplyTimer(std::int32_t baud, std::int32_t count, const std::uint8_t* mark);
    // Runs `probe` on the probe thread; its answer comes back on the owner's.
    void StartProbe(std::function<void(unsigned)> probe);
    void JoinProbe();

    ReadingPipeline& readings_;
    SessionClock& clock_;
    SessionListener quiet_;
    SessionListener* listener_ = &quiet_;
    ExtendedListener quietExtended_;
    ExtendedListener* extended_ = &quietExtended_;
    Link link_;
    std::uint8_t mode_ = LinkStartup;

    // The search.
    int onlyPort_ = 0;
    int deniedPort_ = 0;
    // What came after the probe's answer in its read: readings, for the
    // first poll.
    std::string probeRest_;
    bool probing_ = false;
    bool starting_ = false;
    // A step asked for while a probe ran: it comes once the probe answers.
    std::function<void()> pendingStep_;
    unsigned generation_ = 0; // a probe's answer counts only for its own search
    std::thread probe_;
    // Alive while the session is: a posted answer finds out whether it still is.
    std::shared_ptr<DeviceSession*> self_;

    // Measuring.
    bool measuring_ = false;
    bool portWasOpen_ = false;
    const std::uint8_t* activityMark_ = nullptr;
    std::chrono::milliseconds measureInterval_{0};
    std::chrono::steady_clock::time_point nextMeasure_{};
    std::chrono::milliseconds silenceLimit_{0};
    std::chrono::steady_clock::time_point lastReading_{};
    std::uint64_t readingsSeen_ = 0;
    bool silent_ = false;

    // The extended mode. 0: no attempt yet this run; 1: the first attempt is
    // being repeated; 2: normal scanning. Never goes back to 0.
    std::uint8_t scanStartState_ = 0;
    bool extendedOpening_ = false; // the link runs; the read-out starts on the next step
    char lineTerminator_ = 0;
    std::string line_;
    bool lineReady_ = false;
    // A command went and its reply line has not come yet.
    bool awaitingReply_ = false;
    // Readings the device sent while the command now waiting waited for its
    // reply: a device that goes on measuring is there, though it took no
    // command.
    int readingsWhileCommanded_ = 0;
    StepEngine engine_;
    DeviceReadout values_;
};

} // namespace dazod8o
