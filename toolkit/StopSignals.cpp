#include "toolkit/StopSignals.h"

#include <algorithm>
#include <vector>
#include <wx/dialog.h>
#include <wx/msgdlg.h>

#ifdef __WXGTK__
#include "toolkit/GtkFunctions.h"
#endif

#ifndef _WIN32
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <wx/evtloopsrc.h>
#endif

namespace dazod8o {

namespace {

// Shown and waiting for an answer.
bool IsUp(wxDialog& box) {
#ifdef __WXGTK__
    // GTK's own message box has its widget only while it runs.
    if (dynamic_cast<wxMessageDialog*>(&box))
        return box.GetHandle() != nullptr;
#endif
    return box.IsModal();
}

void CloseBox(wxDialog& box) {
    if (box.IsModal()) {
        box.EndModal(wxID_CANCEL);
        return;
    }
#ifdef __WXGTK__
    // GTK's own message boxes run a loop of their own, which ends on a
    // response: the one of the window's close button.
    using Respond = void (*)(void* dialog, int response);
    const auto respond = GtkFunction<Respond>("gtk_dialog_response");
    constexpr int kDeleteEvent = -4; // GTK_RESPONSE_DELETE_EVENT
    if (respond && box.GetHandle())
        respond(box.GetHandle(), kDeleteEvent);
#endif
}

} // namespace

#ifndef _WIN32

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The write end of the pipe the handler tells the GUI loop through. A signal
// handler can reach nothing else: it may not lock, allocate or call the
// toolkit, and it is given no pointer, so this one descriptor is all of its
// state (-1 while nothing is caught).
volatile std::sig_atomic_t signalPipe = -1;

extern "C" void OnStopSignal(int) {
    const int saved = errno;
    const int fd = signalPipe;
    if (fd >= 0) {
        const char byte = 1;
        // A full pipe already holds a request: this one is not needed.
        const ssize_t written = ::write(fd, &byte, 1);
        (void)written;
    }
    errno = saved;
}

bool NonBlockingAndPrivate(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 &&
           fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

} // namespace

// The pipe's read end watched by the GUI loop, and the signals' handlers
// while it lives.
class StopSignals::Watch : public wxEventLoopSourceHandler {
public:
    explicit Watch(StopSignals& owner) : owner_(owner) {
        if (signalPipe >= 0 || ::pipe(fds_) != 0)
            return;
        if (!NonBlockingAndPrivate(fds_[0]) || !NonBlockingAndPrivate(fds_[1])) {
            CloseFds();
            return;
        }
        source_.reset(wxEventLoopBase::AddSourceForFD(fds_[0], this, wxEVENT_SOURCE_INPUT));
        if (!source_) {
            CloseFds();
            return;
        }
        signalPipe = fds_[1];
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        for (int signal : kSignals)
            sigaddset(&action.sa_mask, signal);
        action.sa_flags = SA_RESTART; // other threads' calls go on as if nothing came
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            sigaction(kSignals[i], &action, &previous_[i]);
    }

    ~Watch() override {
        if (!source_)
            return;
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            sigaction(kSignals[i], &previous_[i], nullptr);
        signalPipe = -1;
        source_.reset();
        CloseFds();
    }

    bool Catching() const { return source_ != nullptr; }

    void OnReadWaiting() override {
        char bytes[64];
        int count = 0;
        ssize_t n;
        while ((n = ::read(fds_[0], bytes, sizeof bytes)) > 0)
            count += static_cast<int>(n);
        if (count > 0)
            owner_.OnSignals(count);
    }
    void OnWriteWaiting() override {}
    void OnExceptionWaiting() override {}

private:
    void CloseFds() {
        for (int& fd : fds_)
            if (fd >= 0) {
                ::close(fd);
                fd = -1;
            }
    }

    StopSignals& owner_;
    int fds_[2] = {-1, -1};
    std::unique_ptr<wxEventLoopSource> source_;
    struct sigaction previous_[std::size(kSignals)]{};
};

#else

class StopSignals::Watch {
public:
    explicit Watch(StopSignals&) {}
    bool Catching() const { return false; }
};

#endif

StopSignals::StopSignals(std::function<void()> close) : close_(std::move(close)) {
    again_.SetOwner(&steps_);
    steps_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { CloseWhenNoBoxIsOpen(); });
    watch_ = std::make_unique<Watch>(*this);
    Register();
}

StopSignals::~StopSignals() {
    again_.Stop();
    Unregister();
    watch_.reset();
}

bool StopSignals::Catching() const {
    return watch_->Catching();
}

int StopSignals::Enter(wxDialog* dialog) {
    // Nothing is asked once the window is going.
    if (stopping_)
        return wxID_CANCEL;
    boxes_.emplace_back(dialog);
    return wxID_NONE;
}

void StopSignals::Exit(wxDialog* dialog) {
    boxes_.erase(
        std::remove_if(boxes_.begin(), boxes_.end(),
                       [dialog](const wxWeakRef<wxDialog>& box) { return !box || box == dialog; }),
        boxes_.end());
    // After the code that showed the last box has run on.
    if (stopping_ && boxes_.empty())
        steps_.CallAfter([this] { CloseWhenNoBoxIsOpen(); });
}

void StopSignals::OnSignals(int count) {
    seen_ += count;
    if (stopping_)
        return; // the close under way is the answer to this one too
    stopping_ = true;
    CloseWhenNoBoxIsOpen();
}

void StopSignals::CloseWhenNoBoxIsOpen() {
    if (closed_)
        return;
    // A box another hook answered without showing it is never told to have
    // ended: it counts only while it is up.
    boxes_.erase(std::remove_if(boxes_.begin(), boxes_.end(),
                                [](const wxWeakRef<wxDialog>& box) { return !box || !IsUp(*box); }),
                 boxes_.end());
    if (!boxes_.empty()) {
        // Each ends as if closed with Escape; the window goes once the last
        // has (Exit), or is looked at again in a while.
        for (const wxWeakRef<wxDialog>& box : boxes_)
            CloseBox(*box);
        again_.StartOnce(kLookAgainMs);
        return;
    }
    again_.Stop();
    closed_ = true;
    close_();
}

} // namespace dazod8o
