/*
 * Runs four timers whose events go to the main window, matched to its handlers by timer id. The
 * pointers are null before CreateTimers and after DestroyTimers, and starting or stopping then
 * does nothing. The poll timer repeats; the others fire once per start.
 */
#include "app/Timery.h"

#include "app/Dazod8OFrame.h"
#include "serial/LinkBuffers.h"
#include "serial/LinkState.h"

#include <wx/timer.h>

using namespace dazod8o;

wxTimer* stepTimer = nullptr;
wxTimer* timeoutTimer = nullptr;
wxTimer* pollTimer = nullptr;
wxTimer* refreshTimer = nullptr;

void CreateTimers(Dazod8OFrame* frame) {
    stepTimer = new wxTimer(frame, ID_STEP_TIMER);
    frame->Connect(ID_STEP_TIMER, wxEVT_TIMER, wxTimerEventHandler(Dazod8OFrame::OnStepTimer));
    timeoutTimer = new wxTimer(frame, ID_TIMEOUT_TIMER);
    frame->Connect(ID_TIMEOUT_TIMER, wxEVT_TIMER,
                   wxTimerEventHandler(Dazod8OFrame::OnTimeoutTimer));
    pollTimer = new wxTimer(frame, ID_POLL_TIMER);
    frame->Connect(ID_POLL_TIMER, wxEVT_TIMER, wxTimerEventHandler(Dazod8OFrame::OnPollTimer));
    refreshTimer = new wxTimer(frame, ID_REFRESH_TIMER);
    frame->Connect(ID_REFRESH_TIMER, wxEVT_TIMER,
                   wxTimerEventHandler(Dazod8OFrame::OnRefreshTimer));
}

// Has to come before the window goes, or a running timer would send its event to a window that no
// longer exists.
void DestroyTimers() {
    for (wxTimer** timer : {&stepTimer, &timeoutTimer, &pollTimer, &refreshTimer}) {
        delete *timer; // stops it
        *timer = nullptr;
    }
}

namespace {
void Start(wxTimer* timer, int intervalMs, bool oneShot) {
    if (timer)
        timer->Start(intervalMs, oneShot);
}
void Stop(wxTimer* timer) {
    if (timer)
        timer->Stop();
}
} // namespace

void Timery::StartStepTimer(int intervalMs) {
    Start(stepTimer, intervalMs, wxTIMER_ONE_SHOT);
}

void Timery::StopStepTimer() {
    Stop(stepTimer);
}

void Timery::StartTimeoutTimer(int intervalMs) {
    Start(timeoutTimer, intervalMs, wxTIMER_ONE_SHOT);
}

void Timery::StopTimeoutTimer() {
    Stop(timeoutTimer);
}

void Timery::StartPollTimer(int intervalMs) {
    ResetLinkBuffers(); // a worker may already be storing bytes
    Start(pollTimer, intervalMs, wxTIMER_CONTINUOUS);
}

void Timery::StopPollTimer() {
    Stop(pollTimer);
}

// One tick per start: for a repeated refresh the timer has to be started again after each tick.
void Timery::StartRefreshTimer() {
    Start(refreshTimer, kRefreshIntervalMs, wxTIMER_ONE_SHOT);
}

// The label is set even if the timer is not running or does not exist; a null control skips only
// the label.
void Timery::StopRefreshTimer(const wxString& label, wxWindow* control) {
    if (control)
        control->SetLabel(label);
    Stop(refreshTimer);
}
