// The serial link: its buffers, the one set of operations that moves them,
// and the life of the worker that owns the port. One object per link; the
// window thread (or the logger's loop) on one side, the worker on the other.
// Each operation on the buffers holds the worker off (the pause) while it
// works, so the pause rule lives here alone.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

class MyThread_UART_Rx;

namespace dazod8o {

constexpr std::size_t kLinkBufferSize = 1024;
constexpr int kBaudCount = 8;
constexpr int kNoBaudChosen = 8;
constexpr std::int32_t kBaudTable[kBaudCount] = {1200,  2400,  4800,  9600,
                                                 19200, 38400, 57600, 115200};

// How long whoever ends a link waits for the worker to have closed the port:
// longer than its longest step (a write held up by the line).
constexpr int kLinkEndWaitMs = 3000;

// Is given the pending received bytes; returns how many it has finished with.
using ReceivedConsumer = std::function<std::size_t(const std::uint8_t* bytes, std::size_t count)>;

class Link {
public:
    Link();
    // Ends the worker (bounded) so no thread outlives the buffers it writes.
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Held by the worker for each step and by every operation below that
    // works on the buffers. Construct one to pause the worker.
    class Pause {
    public:
        explicit Pause(Link& link);
        ~Pause();
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;

    private:
        Link& link_;
    };

    // Which port and speed the worker opens (and reopens after a hang-up).
    void SetPort(int number) { portNumber_ = number; }
    int Port() const { return portNumber_; }
    void SetBaudIndex(int index) { baudIndex_ = index; }
    int BaudIndex() const { return baudIndex_; }
    // The speed of BaudIndex(), or 0 when none is chosen.
    std::int32_t Baud() const;

    // Ends and joins any worker before it, empties the buffers, marks the link
    // active and starts a worker on Port() at Baud(). False when no thread
    // could be started (the link is then inactive).
    bool Launch();
    // Asks the worker to close the port and end.
    void RequestStop();
    // Waits, at most timeoutMs, until no worker runs; true if none does, and
    // then the ended worker has been joined and freed.
    bool WaitForWorkerEnd(int timeoutMs);
    // Asks the worker to end and waits for it (bounded); true once none runs.
    // While one still does, no port may be opened: it still holds its own.
    bool End();
    bool WorkerRunning() const;
    // Wanted: a worker was launched and no stop has been asked for since.
    bool Active() const { return active_.load() != 0; }
    // Whether the worker holds its port open right now.
    bool PortOpen() const { return portOpen_.load(); }

    // Empties the transmit queue and the receive buffer, with what the worker
    // still holds back.
    void ResetBuffers();
    // Hands the pending received bytes to `consumer`; what it leaves waits at
    // the buffer start for more bytes. A full buffer that it can make nothing
    // of loses its older half, so the newer bytes always get in.
    void ConsumeReceived(const ReceivedConsumer& consumer);
    // Places a command for the worker to send on its next step, after clearing
    // the receive side: older bytes must not be taken as its reply. `pending`,
    // when given, is handed those bytes first, and what it does not finish
    // with (a measurement still arriving) stays at the buffer's start. Returns
    // the receive mark to watch for the reply.
    const std::uint8_t* StageCommand(const std::uint8_t* bytes, std::size_t count,
                                     const ReceivedConsumer& pending = {});
    // Hands `count` bytes to the worker without pausing it: only into an empty
    // queue (false otherwise, and nothing changes); publishing the end comes
    // last.
    bool QueueTransmit(const std::uint8_t* bytes, std::size_t count);
    // Where the next received byte will go: a mark that moves when bytes
    // arrive.
    const std::uint8_t* ReceiveMark() const { return rxWrite_.load(); }
    bool ReceivePending() const { return rxWrite_.load() != rxRead_.load(); }
    // How many bytes have been received and not consumed.
    std::size_t PendingCount() const;
    // A copy of them, taken with the worker paused.
    std::string PendingCopy();
    bool TransmitQueued() const {
        return txEnd_.load(std::memory_order_acquire) != txStart_.load(std::memory_order_acquire);
    }

    // Worker side.
    std::mutex& StepMutex() { return stepMutex_; }
    bool PauseRequested() const { return pauseRequests_.load() > 0; }
    // Whether the worker must drop what it holds back (once per request).
    bool TakeReceiveDiscard() { return receiveDiscard_.exchange(false); }
    void NotifyWorkerEnded();
    void SetPortOpen(bool open) { portOpen_ = open; }
    // Sleeps up to `ms`, returning early when a stop is requested.
    void WaitForStopRequest(int ms);
    // Copies as much of `bytes` as the receive buffer has room for, up to one
    // byte short of its end; returns how many it took.
    std::size_t Receive(const std::uint8_t* bytes, std::size_t count);
    bool ReceiveRoom() const;
    // The queued bytes to send, and that they were sent.
    const std::uint8_t* TransmitStart() const { return txStart_.load(std::memory_order_acquire); }
    const std::uint8_t* TransmitEnd() const { return txEnd_.load(std::memory_order_acquire); }
    void TransmitDone();

private:
    // With the worker paused.
    void ResetReceive();
    void JoinEndedWorker();

    std::atomic<int> portNumber_{0};
    std::atomic<int> baudIndex_{0};
    std::atomic<std::uint8_t> active_{0};
    std::atomic<bool> portOpen_{false};

    std::atomic<MyThread_UART_Rx*> worker_{nullptr};
    mutable std::mutex lifeMutex_;
    std::condition_variable lifeChanged_;
    int runningWorkers_ = 0;

    std::mutex stepMutex_;
    std::atomic<int> pauseRequests_{0};
    std::atomic<bool> receiveDiscard_{false};

    std::uint8_t rxBuffer_[kLinkBufferSize] = {};
    std::atomic<std::uint8_t*> rxWrite_{rxBuffer_};
    std::atomic<std::uint8_t*> rxRead_{rxBuffer_};

    std::uint8_t txBuffer_[kLinkBufferSize] = {};
    std::atomic<std::uint8_t*> txStart_{txBuffer_};
    std::atomic<std::uint8_t*> txEnd_{txBuffer_};
};

} // namespace dazod8o
