#include "link/LinkWorker.h"

#include "link/LinkBuffers.h"
#include "link/LinkState.h"
#include "link/MyThread_UART_Rx.h"

#include <atomic>
#include <chrono>
#include <condition_variable>

namespace dazod8o {

namespace {

std::mutex lifeMutex;
std::condition_variable lifeChanged;
int runningWorkers = 0;
std::atomic<bool> portOpenByWorker{false};

} // namespace

// The one who ends a link joins its worker and frees it: a detached thread
// could still be tearing itself down when the toolkit shuts down, which
// deletes such threads a second time.
static void JoinEndedWorker() {
    if (MyThread_UART_Rx* worker = linkThread.exchange(nullptr)) {
        worker->Wait();
        delete worker;
    }
}

bool LaunchLinkWorker() {
    // One worker at a time: a new link ends the one before it.
    if (linkThread.load() && !EndLink())
        return false;
    ResetLinkBuffers();
    // Set here rather than by the worker, so a stop that comes before its
    // first step is never overwritten.
    portActive = 1;
    auto* worker = new MyThread_UART_Rx;
    {
        std::lock_guard<std::mutex> lock(lifeMutex);
        ++runningWorkers;
    }
    if (worker->Create(0) != wxTHREAD_NO_ERROR) {
        delete worker;
        portActive = 0;
        NotifyLinkWorkerEnded();
        return false;
    }
    worker->SetPriority(WXTHREAD_MIN_PRIORITY);
    linkThread = worker;
    if (worker->Run() != wxTHREAD_NO_ERROR) {
        linkThread = nullptr;
        delete worker; // created, never ran
        portActive = 0;
        NotifyLinkWorkerEnded();
        return false;
    }
    return true;
}

void RequestLinkStop() {
    {
        // Under the lock, so a worker about to wait cannot miss it.
        std::lock_guard<std::mutex> lock(lifeMutex);
        portActive = 0;
    }
    lifeChanged.notify_all();
}

void NotifyLinkWorkerEnded() {
    {
        std::lock_guard<std::mutex> lock(lifeMutex);
        --runningWorkers;
    }
    lifeChanged.notify_all();
}

bool EndLink() {
    RequestLinkStop();
    return WaitForLinkWorkerEnd(kLinkEndWaitMs);
}

bool WaitForLinkWorkerEnd(int timeoutMs) {
    {
        std::unique_lock<std::mutex> lock(lifeMutex);
        if (!lifeChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [] { return runningWorkers == 0; }))
            return false;
    }
    JoinEndedWorker(); // it has left its loop: the join is immediate
    return true;
}

bool LinkPortOpen() {
    return portOpenByWorker;
}

void SetLinkPortOpen(bool open) {
    portOpenByWorker = open;
}

bool LinkWorkerRunning() {
    std::lock_guard<std::mutex> lock(lifeMutex);
    return runningWorkers > 0;
}

void WaitForStopRequest(int ms) {
    std::unique_lock<std::mutex> lock(lifeMutex);
    lifeChanged.wait_for(lock, std::chrono::milliseconds(ms), [] { return portActive == 0; });
}

} // namespace dazod8o
