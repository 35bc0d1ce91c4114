// A session's clock for a program without an event loop of its own: the
// timers are deadlines and posted work a queue, both run by Run on the
// thread that calls it.
#pragma once

#include "session/DeviceSession.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace dazod8o {

class LoopClock : public SessionClock {
public:
    using Clock = std::chrono::steady_clock;

    void StartStep(int ms) override { step_ = Clock::now() + std::chrono::milliseconds(ms); }
    void StopStep() override { step_.reset(); }
    void StartTimeout(int ms) override { timeout_ = Clock::now() + std::chrono::milliseconds(ms); }
    void StopTimeout() override { timeout_.reset(); }
    void StartPoll(int ms) override;
    void StopPoll() override { poll_.reset(); }
    void Post(std::function<void()> work) override;

    // Waits at most `most` for a timer to fall due or work to be posted, then
    // runs what is due on `session`.
    void Run(DeviceSession& session, Clock::duration most);

private:
    std::optional<Clock::time_point> step_, timeout_, poll_;
    Clock::duration pollEvery_{};
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> work_; // guarded by mutex_
};

} // namespace dazod8o
