// The system asking the program to end by a signal (SIGTERM at logout or
// shutdown, SIGHUP when its terminal goes, SIGINT for Ctrl+C): the window is
// closed as a close the system forces, with nothing asked. Windows ends a
// session with its own messages, which reach the window as close events, so
// there nothing is caught.
#pragma once

#include <functional>
#include <memory>
#include <vector>
#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/modalhook.h>
#include <wx/timer.h>
#include <wx/weakref.h>

namespace dazod8o {

class StopSignals : public wxModalDialogHook {
public:
    // `close` closes the window as a close the system forces. It runs once,
    // on the GUI thread, when no box is open any more: the boxes open then
    // are closed as with Escape, and none opens afterwards.
    explicit StopSignals(std::function<void()> close);
    ~StopSignals() override;
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // False where signals are not caught (Windows), or when another
    // StopSignals catches them already.
    bool Catching() const;
    // A signal came: the window is being closed.
    bool Stopping() const { return stopping_; }
    // Signals seen so far, the first included.
    int SignalsSeen() const { return seen_; }

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

private:
    class Watch;

    void OnSignals(int count);
    void CloseWhenNoBoxIsOpen();

    std::function<void()> close_;
    std::unique_ptr<Watch> watch_;
    // The boxes open now, innermost last.
    std::vector<wxWeakRef<wxDialog>> boxes_;
    bool stopping_ = false;
    bool closed_ = false;
    int seen_ = 0;
    // Later steps of the close; what is still queued goes with it.
    wxEvtHandler steps_;
    static constexpr int kLookAgainMs = 100;
    wxTimer again_;
};

} // namespace dazod8o
