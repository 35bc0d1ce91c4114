// The link's buffers and the one set of operations that moves them. Nothing
// outside this folder writes rxRead, rxWrite, the transmit pointers or the
// port; each GUI-side operation holds the worker off (the pause) while it
// works, so the pause rule lives here alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

namespace dazod8o {

// Held by the worker for each step and by every operation below that works
// on the buffers. Construct one to pause the worker, destroy it to resume.
class LinkPause {
public:
    LinkPause();
    ~LinkPause();
    LinkPause(const LinkPause&) = delete;
    LinkPause& operator=(const LinkPause&) = delete;
};

// Empties the transmit queue and the receive buffer, with what the worker
// still holds back.
void ResetLinkBuffers();

// Is given the pending received bytes; returns how many it has finished with.
using ReceivedConsumer = std::function<std::size_t(const std::uint8_t* bytes, std::size_t count)>;

// Hands the pending received bytes to `consumer`; what it leaves waits at the
// buffer start for more bytes. A full buffer that it can make nothing of
// loses its older half, so the newer bytes always get in.
void ConsumeReceived(const ReceivedConsumer& consumer);

// Places a command for the worker to send on its next step, after clearing
// the receive side: older bytes must not be taken as its reply. `pending`,
// when given, is handed those bytes first, and what it does not finish with
// (a measurement still arriving) stays at the buffer's start. Returns the
// receive mark to watch for the reply.
const std::uint8_t* StageCommand(const std::uint8_t* bytes, std::size_t count,
                                 const ReceivedConsumer& pending = {});

// Hands `count` bytes to the worker without pausing it: only into an empty
// queue (false otherwise, and nothing changes); publishing txEnd comes last.
bool QueueTransmit(const std::uint8_t* bytes, std::size_t count);

// Where the next received byte will go: a mark that moves when bytes arrive.
const std::uint8_t* ReceiveMark();
bool ReceivePending();

// Worker side: the step lock, whether the GUI thread waits for it, and
// whether the worker must drop what it holds back (once per request).
std::mutex& LinkStepMutex();
bool LinkPauseRequested();
bool TakeReceiveDiscard();

} // namespace dazod8o
