/*
 * Creates, starts and stops the frame's four timers, which send their events to one owner under
 * separate ids. Timery works on the pointers held in FrameTimers, so before Create and after
 * Destroy its starts and stops do nothing.
 */
#include "toolkit/Timery.h"

#include <wx/event.h>
#include <wx/timer.h>
#include <wx/window.h>

void FrameTimers::Create(wxEvtHandler* owner) {
    // Frees an earlier set first, so a second Create neither leaks timers nor leaves old ones
    // running.
    Destroy();
    step = new wxTimer(owner, ID_STEP_TIMER);
    timeout = new wxTimer(owner, ID_TIMEOUT_TIMER);
    poll = new wxTimer(owner, ID_POLL_TIMER);
    refresh = new wxTimer(owner, ID_REFRESH_TIMER);
}

void FrameTimers::Destroy() {
    // Goes through the addresses of the fields, so that the null is stored in the struct itself
    // and not in a copy.
    for (wxTimer** timer : {&step, &timeout, &poll, &refresh}) {
        delete *timer; // stops it
        *timer = nullptr;
    }
}

namespace {
void Start(wxTimer* timer, int intervalMs, bool oneShot) {
    // Starting a running timer restarts its interval from zero.
    if (timer)
        timer->Start(intervalMs, oneShot);
}
void Stop(wxTimer* timer) {
    if (timer)
        timer->Stop();
}
} // namespace

void Timery::StartStepTimer(int intervalMs) {
    Start(timers_.step, intervalMs, wxTIMER_ONE_SHOT);
}

void Timery::StopStepTimer() {
    Stop(timers_.step);
}

void Timery::StartTimeoutTimer(int intervalMs) {
    Start(timers_.timeout, intervalMs, wxTIMER_ONE_SHOT);
}

void Timery::StopTimeoutTimer() {
    Stop(timers_.timeout);
}

void Timery::StartPollTimer(int intervalMs) {
    Start(timers_.poll, intervalMs, wxTIMER_CONTINUOUS);
}

void Timery::StopPollTimer() {
    Stop(timers_.poll);
}

void Timery::StartRefreshTimer() {
    Start(timers_.refresh, kRefreshIntervalMs, wxTIMER_ONE_SHOT);
}

void Timery::StopRefreshTimer(const wxString& label, wxWindow* control) {
    // The label is set even when the timer does not exist.
    if (control)
        control->SetLabel(label);
    Stop(timers_.refresh);
}

void SessionTimers::Post(std::function<void()> work) {
    owner_.CallAfter(std::move(work));
}
