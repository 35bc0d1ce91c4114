/*
 * Turns deadlines and posted work into calls on the thread that runs Run: it sleeps until the
 * nearest deadline or a Post, then does the posted work before the step, time-out and poll timers.
 */
#include "session/LoopClock.h"

#include <algorithm>

namespace dazod8o {

void LoopClock::StartPoll(int ms) {
    pollEvery_ = std::chrono::milliseconds(ms);
    poll_ = Clock::now() + pollEvery_;
}

void LoopClock::Post(std::function<void()> work) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        work_.push_back(std::move(work));
    }
    posted_.notify_one();
}

void LoopClock::Run(DeviceSession& session, Clock::duration most) {
    Clock::time_point until = Clock::now() + most;
    for (const auto& due : {step_, timeout_, poll_})
        if (due)
            until = std::min(until, *due);
    std::deque<std::function<void()>> work;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        posted_.wait_until(lock, until, [this] { return !work_.empty(); });
        // Taken out under the lock but run without it, so an item may itself call Post.
        work.swap(work_);
    }
    for (auto& item : work)
        item();
    const Clock::time_point now = Clock::now();
    if (step_ && *step_ <= now) {
        step_.reset(); // one-shot, as the window's
        session.OnStepTimer();
    }
    if (timeout_ && *timeout_ <= now) {
        timeout_.reset();
        session.OnTimeoutTimer();
    }
    if (poll_ && *poll_ <= now) {
        *poll_ += pollEvery_;
        // Missed polls are dropped: every 50 ms, due at 100 and now 230, the next is 280.
        if (*poll_ < now)
            *poll_ = now + pollEvery_;
        session.OnPollTimer();
    }
}

} // namespace dazod8o
