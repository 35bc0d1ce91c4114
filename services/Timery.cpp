/*
 * Keeps four timers in globals that Timery's methods start and stop. Timery objects hold no state,
 * so SessionTimers can use a temporary one per call. Before CreateTimers and after DestroyTimers
 * the pointers are null, and these calls do nothing.
 */
#include "services/Timery.h"

#include <wx/event.h>
#include <wx/timer.h>
#include <wx/window.h>

using namespace dazod8o;

wxTimer* stepTimer = nullptr;
wxTimer* timeoutTimer = nullptr;
wxTimer* pollTimer = nullptr;
wxTimer* refreshTimer = nullptr;

void CreateTimers(wxEvtHandler* owner) {
    stepTimer = new wxTimer(owner, ID_STEP_TIMER);
    timeoutTimer = new wxTimer(owner, ID_TIMEOUT_TIMER);
    pollTimer = new wxTimer(owner, ID_POLL_TIMER);
    refreshTimer = new wxTimer(owner, ID_REFRESH_TIMER);
}

void DestroyTimers() {
    // Takes the globals' addresses, so each global itself becomes null and a later stop finds no
    // freed timer.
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
    Start(pollTimer, intervalMs, wxTIMER_CONTINUOUS);
}

void Timery::StopPollTimer() {
    Stop(pollTimer);
}

void Timery::StartRefreshTimer() {
    Start(refreshTimer, kRefreshIntervalMs, wxTIMER_ONE_SHOT);
}

// A null control skips only the label; the timer stops either way.
void Timery::StopRefreshTimer(const wxString& label, wxWindow* control) {
    if (control)
        control->SetLabel(label);
    Stop(refreshTimer);
}

// Queues the work for the owner's event loop, so a probe's thread can hand over its answer.
void SessionTimers::Post(std::function<void()> work) {
    owner_.CallAfter(std::move(work));
}
