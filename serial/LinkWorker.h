// Life of the link worker and the pause protocol by which the GUI thread gets
// the shared buffers to itself between two worker steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

// Held by the worker for each step; a GUI routine that works on the buffers
// holds it too. Construct one to pause the worker, destroy it to resume.
class LinkPause {
public:
    LinkPause();
    ~LinkPause();
    LinkPause(const LinkPause&) = delete;
    LinkPause& operator=(const LinkPause&) = delete;
};

// Ends and joins any worker before it, empties the transmit queue and the
// receive buffer, marks the link active and starts a worker on portNumber at
// baudTable[baudIndex]. False when no thread could be started (the link is
// then inactive).
bool LaunchLinkWorker();
// LaunchLinkWorker, then the 50 ms poll timer (GUI thread).
bool StartLinkWorker();

// Hands `count` bytes to the worker without pausing it: only into an empty
// queue (false otherwise, and nothing changes); publishing txEnd comes last.
bool QueueTransmit(const std::uint8_t* bytes, std::size_t count);

// How long whoever ends a link waits for the worker to have closed the port:
// longer than its longest step (a write held up by the line).
constexpr int kLinkEndWaitMs = 3000;

// With the worker paused: bytes received but not yet in rxBuffer are dropped
// too, as a new command's reply must not start with an older line.
void DiscardPendingReceive();

// Asks the worker to close the port and end.
void RequestLinkStop();
// Waits, at most timeoutMs, until no worker runs; true if none does, and then
// the ended worker has been joined and freed. GUI (main) thread only.
bool WaitForLinkWorkerEnd(int timeoutMs);
bool LinkWorkerRunning();
// Whether the worker holds its port open right now.
bool LinkPortOpen();

// Worker side.
std::mutex& LinkStepMutex();
bool LinkPauseRequested();
void NotifyLinkWorkerEnded();
void SetLinkPortOpen(bool open);
// True once after DiscardPendingReceive.
bool TakeReceiveDiscard();
// Sleeps up to `ms`, returning early when a stop is requested.
void WaitForStopRequest(int ms);
