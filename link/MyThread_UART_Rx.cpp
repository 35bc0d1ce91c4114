#include "link/MyThread_UART_Rx.h"

#include "link/CComm.h"
#include "link/LinkBuffers.h"
#include "link/LinkState.h"
#include "link/LinkWorker.h"
#include "link/SysTime.h"

#include <algorithm>
#include <cstring>

using namespace dazod8o;

namespace {

// Over five seconds of the fastest line; allocated once, with the worker.
constexpr std::size_t kBacklogSize = 64 * 1024;
// Between steps the worker sleeps on the port this long at most, so queued
// commands and stop requests are seen within a few milliseconds.
constexpr int kPortWaitMs = 5;
// A port that is missing or has hung up is tried again this often.
constexpr int kReopenIntervalMs = 100;

} // namespace

MyThread_UART_Rx::MyThread_UART_Rx()
    : wxThread(wxTHREAD_JOINABLE), m_backlog(new std::uint8_t[kBacklogSize]) {}

wxThread::ExitCode MyThread_UART_Rx::Entry() {
    while (!TestDestroy() && !m_finished) {
        if (LinkPauseRequested()) {
            SleepMs(1); // let the GUI thread have its turn first
            continue;
        }
        {
            std::lock_guard<std::mutex> step(LinkStepMutex());
            PollStep();
        }
        if (!m_finished)
            WaitBetweenSteps();
    }
    NotifyLinkWorkerEnded();
    return 0;
}

void MyThread_UART_Rx::WaitBetweenSteps() {
    if (!m_portOpen) {
        WaitForStopRequest(kReopenIntervalMs);
        return;
    }
    if (m_backlogEnd == kBacklogSize) {
        // Full, wherever its start: the port keeps the rest until the GUI
        // thread catches up (asking the port for no bytes would spin).
        SleepMs(kPortWaitMs);
        return;
    }
    if (m_backlogEnd > m_backlogBegin && rxWrite.load() < rxBase.load() + kLinkBufferSize - 1)
        return; // bytes waiting and room for them: no need to wait
    if (m_port.WaitForData(kPortWaitMs) == PortState::HungUp)
        m_hungUp = true;
}

void MyThread_UART_Rx::PollStep() {
    if (TakeReceiveDiscard())
        m_backlogBegin = m_backlogEnd = 0;
    if (!m_portOpen) {
        FeedReceiveBuffer(); // what came before a hang-up still goes through
        if (portActive == 0) {
            m_finished = true;
            return;
        }
        const int index = baudIndex;
        if (index < 0 || index >= kBaudCount)
            return;
        m_portOpen = m_port.Open(static_cast<std::uint8_t>(portNumber & 0xFF),
                                 static_cast<std::uint32_t>(baudTable[index]), 8, 0, 0, 0);
        SetLinkPortOpen(m_portOpen);
        return;
    }

    const std::size_t count = TakeFromPort();
    FeedReceiveBuffer();

    if (txEnd.load(std::memory_order_acquire) != txStart.load(std::memory_order_acquire))
        FlushTransmitQueue();

    if (portActive == 0) {
        m_port.Close();
        m_portOpen = false;
        SetLinkPortOpen(false);
        m_finished = true;
        return;
    }
    // The adapter went away: close and keep trying until it is back.
    if (m_hungUp && count == 0) {
        m_port.Close();
        m_portOpen = false;
        SetLinkPortOpen(false);
        m_hungUp = false;
    }
}

std::size_t MyThread_UART_Rx::TakeFromPort() {
    if (m_backlogBegin == m_backlogEnd) {
        m_backlogBegin = m_backlogEnd = 0;
    } else if (m_backlogBegin > 0 &&
               (m_backlogBegin > kBacklogSize / 2 || m_backlogEnd == kBacklogSize)) {
        std::memmove(m_backlog.get(), m_backlog.get() + m_backlogBegin,
                     m_backlogEnd - m_backlogBegin);
        m_backlogEnd -= m_backlogBegin;
        m_backlogBegin = 0;
    }
    const std::uint32_t count = m_port.Read(
        m_backlog.get() + m_backlogEnd, static_cast<std::uint32_t>(kBacklogSize - m_backlogEnd));
    m_backlogEnd += count;
    return count;
}

void MyThread_UART_Rx::FeedReceiveBuffer() {
    std::uint8_t* const base = rxBase.load();
    std::uint8_t* write = rxWrite.load();
    // Stopping one short of the end means the write position never wraps
    // over bytes that are still to be read.
    std::uint8_t* const limit = base + kLinkBufferSize - 1;
    if (!base || write < base || write >= limit)
        return;
    const std::size_t n = std::min<std::size_t>(m_backlogEnd - m_backlogBegin,
                                                static_cast<std::size_t>(limit - write));
    std::memcpy(write, m_backlog.get() + m_backlogBegin, n);
    m_backlogBegin += n;
    rxWrite = write + n;
}

void MyThread_UART_Rx::FlushTransmitQueue() {
    std::uint8_t* const start = txStart.load(std::memory_order_acquire);
    std::uint8_t* const end = txEnd.load(std::memory_order_acquire);
    if (end > start)
        m_port.Write(start, static_cast<std::uint16_t>(end - start));
    txEnd.store(start, std::memory_order_release);
}
