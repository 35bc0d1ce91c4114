#include "link/MyThread_UART_Rx.h"

#include "link/CComm.h"
#include "link/Link.h"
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

MyThread_UART_Rx::MyThread_UART_Rx(Link& link)
    : wxThread(wxTHREAD_JOINABLE), m_link(link), m_backlog(new std::uint8_t[kBacklogSize]) {}

wxThread::ExitCode MyThread_UART_Rx::Entry() {
    while (!TestDestroy() && !m_finished) {
        if (m_link.PauseRequested()) {
            SleepMs(1); // let the GUI thread have its turn first
            continue;
        }
        {
            std::lock_guard<std::mutex> step(m_link.StepMutex());
            PollStep();
        }
        if (!m_finished)
            WaitBetweenSteps();
    }
    m_link.NotifyWorkerEnded();
    return 0;
}

void MyThread_UART_Rx::WaitBetweenSteps() {
    if (!m_portOpen) {
        m_link.WaitForStopRequest(kReopenIntervalMs);
        return;
    }
    if (m_backlogEnd == kBacklogSize) {
        // Full, wherever its start: the port keeps the rest until the GUI
        // thread catches up (asking the port for no bytes would spin).
        SleepMs(kPortWaitMs);
        return;
    }
    if (m_backlogEnd > m_backlogBegin && m_link.ReceiveRoom())
        return; // bytes waiting and room for them: no need to wait
    if (m_port.WaitForData(kPortWaitMs) == PortState::HungUp)
        m_hungUp = true;
}

void MyThread_UART_Rx::PollStep() {
    if (m_link.TakeReceiveDiscard())
        m_backlogBegin = m_backlogEnd = 0;
    if (!m_portOpen) {
        FeedReceiveBuffer(); // what came before a hang-up still goes through
        if (!m_link.Active()) {
            m_finished = true;
            return;
        }
        const std::int32_t baud = m_link.Baud();
        if (baud == 0)
            return;
        m_portOpen = m_port.Open(static_cast<std::uint8_t>(m_link.Port() & 0xFF),
                                 static_cast<std::uint32_t>(baud), 8, 0, 0, 0);
        m_link.SetPortOpen(m_portOpen);
        return;
    }

    const std::size_t count = TakeFromPort();
    FeedReceiveBuffer();

    if (m_link.TransmitQueued())
        FlushTransmitQueue();

    if (!m_link.Active()) {
        m_port.Close();
        m_portOpen = false;
        m_link.SetPortOpen(false);
        m_finished = true;
        return;
    }
    // The adapter went away: close and keep trying until it is back.
    if (m_hungUp && count == 0) {
        m_port.Close();
        m_portOpen = false;
        m_link.SetPortOpen(false);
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
    m_backlogBegin +=
        m_link.Receive(m_backlog.get() + m_backlogBegin, m_backlogEnd - m_backlogBegin);
}

void MyThread_UART_Rx::FlushTransmitQueue() {
    const std::uint8_t* const start = m_link.TransmitStart();
    const std::uint8_t* const end = m_link.TransmitEnd();
    if (end > start)
        m_port.Write(start, static_cast<std::uint16_t>(end - start));
    m_link.TransmitDone();
}
