// Life of the link worker: started, asked to end, joined.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dazod8o {

// Ends and joins any worker before it, empties the transmit queue and the
// receive buffer, marks the link active and starts a worker on portNumber at
// baudTable[baudIndex]. False when no thread could be started (the link is
// then inactive).
bool LaunchLinkWorker();

// How long whoever ends a link waits for the worker to have closed the port:
// longer than its longest step (a write held up by the line).
constexpr int kLinkEndWaitMs = 3000;

// Asks the worker to close the port and end.
void RequestLinkStop();
// Waits, at most timeoutMs, until no worker runs; true if none does, and then
// the ended worker has been joined and freed. GUI (main) thread only.
bool WaitForLinkWorkerEnd(int timeoutMs);
// Asks the worker to end and waits for it (bounded); true once none runs.
// While one still does, no port may be opened: it still holds its own.
bool EndLink();
bool LinkWorkerRunning();
// Whether the worker holds its port open right now.
bool LinkPortOpen();

// Worker side.
void NotifyLinkWorkerEnded();
void SetLinkPortOpen(bool open);
// Sleeps up to `ms`, returning early when a stop is requested.
void WaitForStopRequest(int ms);

} // namespace dazod8o
