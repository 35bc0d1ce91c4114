/*
 * Moves bytes between the link's callers and its worker through two fixed buffers whose positions
 * are shared atomic pointers. A LinkPause raises a request count and then takes the step mutex;
 * resetting, consuming and staging work under it. Queueing a transmission takes no lock and relies
 * on the order of its atomic stores instead. Received bytes lie between rxRead and rxWrite, and
 * leftovers are moved back to the buffer's start.
 */
#include "link/LinkBuffers.h"

#include "link/LinkState.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace dazod8o {

namespace {

std::mutex stepMutex;
std::atomic<int> pauseRequests{0};
std::atomic<bool> receiveDiscard{false};

// With the worker paused.
void ResetReceive() {
    rxBase = rxBuffer;
    rxRead = rxBuffer;
    rxWrite = rxBuffer;
    receiveDiscard = true;
}

} // namespace

LinkPause::LinkPause() {
    // Counted before locking, so LinkPauseRequested() is already true while this thread waits for
    // the mutex. The mutex is not recursive: a consumer run under a pause must not start another.
    pauseRequests.fetch_add(1);
    stepMutex.lock();
}

LinkPause::~LinkPause() {
    stepMutex.unlock();
    pauseRequests.fetch_sub(1);
}

std::mutex& LinkStepMutex() {
    return stepMutex;
}

bool LinkPauseRequested() {
    return pauseRequests.load() > 0;
}

bool TakeReceiveDiscard() {
    // Reading and clearing are one atomic step, so a request raised meanwhile is not lost.
    return receiveDiscard.exchange(false);
}

void ResetLinkBuffers() {
    LinkPause pause;
    txBase = txBuffer;
    txStart = txBuffer;
    txEnd = txBuffer;
    ResetReceive();
}

void ConsumeReceived(const ReceivedConsumer& consumer) {
    if (!ReceivePending())
        return;
    LinkPause pause;
    std::uint8_t* const start = rxRead.load();
    const std::ptrdiff_t pending = rxWrite.load() - start;
    std::size_t kept = 0;
    if (pending > 0) {
        const auto count = static_cast<std::size_t>(pending);
        // The clamp keeps a consumer's too-large answer from making kept wrap around. With 1023
        // bytes pending and an answer of 0, done becomes 511 and the newest 512 stay.
        std::size_t done = std::min(consumer(start, count), count);
        // The worker stops one byte short of the end; at that point nothing
        // more can come in until something goes.
        if (done == 0 && count >= kLinkBufferSize - 1)
            done = count / 2;
        kept = count - done;
        std::memmove(rxBuffer, start + done, kept);
    }
    rxRead = rxBuffer;
    rxWrite = rxBuffer + kept;
    if (kept < kLinkBufferSize)
        rxBuffer[kept] = 0;
}

const std::uint8_t* StageCommand(const std::uint8_t* bytes, std::size_t count,
                                 const ReceivedConsumer& pending) {
    count = std::min(count, kLinkBufferSize);
    LinkPause pause;
    std::size_t kept = 0;
    if (pending) {
        std::uint8_t* const start = rxRead.load();
        const std::ptrdiff_t waiting = rxWrite.load() - start;
        if (waiting > 0) {
            const auto all = static_cast<std::size_t>(waiting);
            // With 30 bytes waiting and 18 finished, the last 12 move to the front.
            kept = all - std::min(pending(start, all), all);
            std::memmove(rxBuffer, start + (all - kept), kept);
        }
    }
    std::memmove(txBuffer, bytes, count);
    txBase = txBuffer;
    txStart = txBuffer;
    txEnd.store(txBuffer + count, std::memory_order_release);
    if (pending) {
        // What the worker holds back may be readings too: it stays.
        rxBase = rxBuffer;
        rxRead = rxBuffer;
        rxWrite = rxBuffer + kept;
    } else {
        ResetReceive();
    }
    return rxWrite.load();
}

bool QueueTransmit(const std::uint8_t* bytes, std::size_t count) {
    if (txEnd.load(std::memory_order_acquire) != txStart.load(std::memory_order_acquire))
        return false;
    std::uint8_t* const base = txBase.load();
    if (!base || count > kLinkBufferSize)
        return false;
    txStart.store(base, std::memory_order_relaxed);
    txEnd.store(base, std::memory_order_relaxed);
    std::memcpy(base, bytes, count);
    // The release store makes the copied bytes visible to whoever acquires the new txEnd.
    txEnd.store(base + count, std::memory_order_release);
    return true;
}

const std::uint8_t* ReceiveMark() {
    return rxWrite.load();
}

bool ReceivePending() {
    return rxWrite.load() != rxRead.load();
}

} // namespace dazod8o
