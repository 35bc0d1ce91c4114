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

extern wxTimer* stepTimer;
extern wxTimer* timeoutTimer;
extern wxTimer* pollTimer;
extern wxTimer* refreshTimer;

// Creates the four timers, reporting to `owner` (the frame) by their ids.
void CreateTimers(wxEvtHandler* owner);
// Stops and frees them; the frame calls this as it goes away.
void DestroyTimers();

class Timery {
public:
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
};

// The frame's timers as a device session's clock; posted work runs on the
// window's thread through `owner`.
class SessionTimers : public dazod8o::SessionClock {
public:
    explicit SessionTimers(wxEvtHandler& owner) : owner_(owner) {}
    void StartStep(int ms) override { Timery().StartStepTimer(ms); }
    void StopStep() override { Timery().StopStepTimer(); }
    void StartTimeout(int ms) override { Timery().StartTimeoutTimer(ms); }
    void StopTimeout() override { Timery().StopTimeoutTimer(); }
    void StartPoll(int ms) override { Timery().StartPollTimer(ms); }
    void StopPoll() override { Timery().StopPollTimer(); }
    void Post(std::function<void()> work) override;

private:
    wxEvtHandler& owner_;
};
