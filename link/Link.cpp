#include "link/Link.h"

#include "link/MyThread_UART_Rx.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace dazod8o {

Link::Link() = default;

Link::~Link() {
    // A worker held up in a write still writes into these buffers: it is
    // waited for well beyond the usual bound rather than left behind.
    if (worker_.load() && !End())
        WaitForWorkerEnd(60 * kLinkEndWaitMs);
}

Link::Pause::Pause(Link& link) : link_(link) {
    link_.pauseRequests_.fetch_add(1);
    link_.stepMutex_.lock();
}

Link::Pause::~Pause() {
    link_.stepMutex_.unlock();
    link_.pauseRequests_.fetch_sub(1);
}

std::int32_t Link::Baud() const {
    const int index = baudIndex_;
    return index >= 0 && index < kBaudCount ? kBaudTable[index] : 0;
}

void Link::ResetReceive() {
    rxRead_ = rxBuffer_;
    rxWrite_ = rxBuffer_;
    receiveDiscard_ = true;
}

void Link::ResetBuffers() {
    Pause pause(*this);
    txStart_ = txBuffer_;
    txEnd_ = txBuffer_;
    ResetReceive();
}

std::size_t Link::PendingCount() const {
    return static_cast<std::size_t>(rxWrite_.load() - rxRead_.load());
}

std::string Link::PendingCopy() {
    Pause pause(*this);
    return std::string(reinterpret_cast<const char*>(rxRead_.load()), PendingCount());
}

void Link::ConsumeReceived(const ReceivedConsumer& consumer) {
    if (!ReceivePending())
        return;
    Pause pause(*this);
    std::uint8_t* const start = rxRead_.load();
    const std::ptrdiff_t pending = rxWrite_.load() - start;
    std::size_t kept = 0;
    if (pending > 0) {
        const auto count = static_cast<std::size_t>(pending);
        std::size_t done = std::min(consumer(start, count), count);
        // The worker stops one byte short of the end; at that point nothing
        // more can come in until something goes.
        if (done == 0 && count >= kLinkBufferSize - 1)
            done = count / 2;
        kept = count - done;
        std::memmove(rxBuffer_, start + done, kept);
    }
    rxRead_ = rxBuffer_;
    rxWrite_ = rxBuffer_ + kept;
    if (kept < kLinkBufferSize)
        rxBuffer_[kept] = 0;
}

const std::uint8_t* Link::StageCommand(const std::uint8_t* bytes, std::size_t count,
                                       const ReceivedConsumer& pending) {
    count = std::min(count, kLinkBufferSize);
    Pause pause(*this);
    std::size_t kept = 0;
    if (pending) {
        std::uint8_t* const start = rxRead_.load();
        const std::ptrdiff_t waiting = rxWrite_.load() - start;
        if (waiting > 0) {
            const auto all = static_cast<std::size_t>(waiting);
            kept = all - std::min(pending(start, all), all);
            std::memmove(rxBuffer_, start + (all - kept), kept);
        }
    }
    std::memmove(txBuffer_, bytes, count);
    txStart_ = txBuffer_;
    txEnd_.store(txBuffer_ + count, std::memory_order_release);
    if (pending) {
        // What the worker holds back may be readings too: it stays.
        rxRead_ = rxBuffer_;
        rxWrite_ = rxBuffer_ + kept;
    } else {
        ResetReceive();
    }
    return rxWrite_.load();
}

bool Link::QueueTransmit(const std::uint8_t* bytes, std::size_t count) {
    if (TransmitQueued() || count > kLinkBufferSize)
        return false;
    txStart_.store(txBuffer_, std::memory_order_relaxed);
    txEnd_.store(txBuffer_, std::memory_order_relaxed);
    std::memcpy(txBuffer_, bytes, count);
    txEnd_.store(txBuffer_ + count, std::memory_order_release);
    return true;
}

std::size_t Link::Receive(const std::uint8_t* bytes, std::size_t count) {
    std::uint8_t* const write = rxWrite_.load();
    // Stopping one short of the end means the write position never wraps
    // over bytes that are still to be read.
    std::uint8_t* const limit = rxBuffer_ + kLinkBufferSize - 1;
    if (write < rxBuffer_ || write >= limit)
        return 0;
    const std::size_t n = std::min(count, static_cast<std::size_t>(limit - write));
    std::memcpy(write, bytes, n);
    rxWrite_ = write + n;
    return n;
}

bool Link::ReceiveRoom() const {
    return rxWrite_.load() < rxBuffer_ + kLinkBufferSize - 1;
}

void Link::TransmitDone() {
    txEnd_.store(txStart_.load(std::memory_order_acquire), std::memory_order_release);
}

// The one who ends a link joins its worker and frees it: a detached thread
// could still be tearing itself down when the toolkit shuts down, which
// deletes such threads a second time.
void Link::JoinEndedWorker() {
    if (MyThread_UART_Rx* worker = worker_.exchange(nullptr)) {
        worker->Wait();
        delete worker;
    }
}

bool Link::Launch() {
    // One worker at a time: a new link ends the one before it.
    if (worker_.load() && !End())
        return false;
    ResetBuffers();
    // Set here rather than by the worker, so a stop that comes before its
    // first step is never overwritten.
    active_ = 1;
    auto* worker = new MyThread_UART_Rx(*this);
    {
        std::lock_guard<std::mutex> lock(lifeMutex_);
        ++runningWorkers_;
    }
    if (worker->Create(0) != wxTHREAD_NO_ERROR) {
        delete worker;
        active_ = 0;
        NotifyWorkerEnded();
        return false;
    }
    worker->SetPriority(WXTHREAD_MIN_PRIORITY);
    worker_ = worker;
    if (worker->Run() != wxTHREAD_NO_ERROR) {
        worker_ = nullptr;
        delete worker; // created, never ran
        active_ = 0;
        NotifyWorkerEnded();
        return false;
    }
    return true;
}

void Link::RequestStop() {
    {
        // Under the lock, so a worker about to wait cannot miss it.
        std::lock_guard<std::mutex> lock(lifeMutex_);
        active_ = 0;
    }
    lifeChanged_.notify_all();
}

void Link::NotifyWorkerEnded() {
    {
        std::lock_guard<std::mutex> lock(lifeMutex_);
        --runningWorkers_;
    }
    lifeChanged_.notify_all();
}

bool Link::End() {
    RequestStop();
    return WaitForWorkerEnd(kLinkEndWaitMs);
}

bool Link::WaitForWorkerEnd(int timeoutMs) {
    {
        std::unique_lock<std::mutex> lock(lifeMutex_);
        if (!lifeChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [this] { return runningWorkers_ == 0; }))
            return false;
    }
    JoinEndedWorker(); // it has left its loop: the join is immediate
    return true;
}

bool Link::WorkerRunning() const {
    std::lock_guard<std::mutex> lock(lifeMutex_);
    return runningWorkers_ > 0;
}

void Link::WaitForStopRequest(int ms) {
    std::unique_lock<std::mutex> lock(lifeMutex_);
    lifeChanged_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return active_ == 0; });
}

} // namespace dazod8o
