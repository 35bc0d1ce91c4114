// The four frame timers and the operations that start and stop them.
#pragma once

#include "session/DeviceSession.h"

class wxString;
class wxTimer;
class wxWindow;
class wxEvtHandler;

enum {
    ID_STEP_TIMER = 6000,
    ID_TIMEOUT_TIMER = 6001,
    ID_POLL_TIMER = 6002,
    ID_REFRESH_TIMER = 6003,
};

constexpr int kRefreshIntervalMs = 5000;

// The frame's timers: made at its first activation, gone with it.
struct FrameTimers {
    FrameTimers() = default;
    ~FrameTimers() { Destroy(); }
    FrameTimers(const FrameTimers&) = delete;
    FrameTimers& operator=(const FrameTimers&) = delete;

    // Creates the four timers, reporting to `owner` (the frame) by their ids.
    void Create(wxEvtHandler* owner);
    // Stops and frees them.
    void Destroy();

    wxTimer* step = nullptr;
    wxTimer* timeout = nullptr;
    wxTimer* poll = nullptr;
    wxTimer* refresh = nullptr;
};

class Timery {
public:
    explicit Timery(FrameTimers& timers) : timers_(timers) {}
    virtual ~Timery() = default;
    void StartStepTimer(int intervalMs);
    void StopStepTimer();
    void StartTimeoutTimer(int intervalMs);
    void StopTimeoutTimer();
    // Polls continuously.
    void StartPollTimer(int intervalMs);
    void StopPollTimer();
    // One-shot: the refresh handler re-arms it while automatic refreshing is on.
    void StartRefreshTimer();
    void StopRefreshTimer(const wxString& label, wxWindow* control);

private:
    FrameTimers& timers_;
};

// The frame's timers as a device session's clock; posted work runs on the
// window's thread through `owner`.
class SessionTimers : public dazod8o::SessionClock {
public:
    SessionTimers(wxEvtHandler& owner, FrameTimers& timers) : owner_(owner), timers_(timers) {}
    void StartStep(int ms) override { Timery(timers_).StartStepTimer(ms); }
    void StopStep() override { Timery(timers_).StopStepTimer(); }
    void StartTimeout(int ms) override { Timery(timers_).StartTimeoutTimer(ms); }
    void StopTimeout() override { Timery(timers_).StopTimeoutTimer(); }
    void StartPoll(int ms) override { Timery(timers_).StartPollTimer(ms); }
    void StopPoll() override { Timery(timers_).StopPollTimer(); }
    void Post(std::function<void()> work) override;

private:
    wxEvtHandler& owner_;
    FrameTimers& timers_;
};
