#include "serial/MyThread_UART_Rx.h"

#include "serial/CComm.h"
#include "serial/LinkState.h"
#include "serial/LinkWorker.h"
#include "serial/SysTime.h"

namespace {

constexpr int kReadChunk = 255;
// Between steps the worker sleeps on the port this long at most, so queued
// commands and stop requests are seen within a few milliseconds.
constexpr int kPortWaitMs = 5;
// A port that is missing or has hung up is tried again this often.
constexpr int kReopenIntervalMs = 100;

} // namespace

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
    MyThread_UART_Rx* self = this;
    linkThread.compare_exchange_strong(self, nullptr);
    NotifyLinkWorkerEnded();
    return 0;
}

void MyThread_UART_Rx::WaitBetweenSteps() {
    if (!m_portOpen) {
        WaitForStopRequest(kReopenIntervalMs);
        return;
    }
    if (CComm().WaitForData(kPortWaitMs) == PortState::HungUp)
        m_hungUp = true;
}

void MyThread_UART_Rx::PollStep() {
    CComm port;
    if (!m_portOpen) {
        if (portActive == 0) {
            m_finished = true;
            return;
        }
        const int index = baudIndex;
        if (index < 0 || index >= kBaudCount)
            return;
        m_portOpen = port.Open(static_cast<std::uint8_t>(portNumber & 0xFF),
                               static_cast<std::uint32_t>(baudTable[index]), 8, 0, 0, 0);
        SetLinkPortOpen(m_portOpen);
        return;
    }

    std::uint8_t received[kReadChunk];
    const std::uint32_t count = port.Read(received, kReadChunk);
    std::uint8_t* write = rxWrite.load();
    std::uint8_t* const base = rxBase.load();
    for (std::uint32_t i = 0; i < count; ++i) {
        *write++ = received[i];
        if (write >= base + kLinkBufferSize)
            write = base;
    }
    rxWrite = write;

    if (txEnd.load(std::memory_order_acquire) != txStart.load(std::memory_order_acquire))
        FlushTransmitQueue();

    if (portActive == 0) {
        port.Close();
        m_portOpen = false;
        SetLinkPortOpen(false);
        m_finished = true;
        return;
    }
    // The adapter went away: close and keep trying until it is back.
    if (m_hungUp && count == 0) {
        port.Close();
        m_portOpen = false;
        SetLinkPortOpen(false);
        m_hungUp = false;
    }
}

void MyThread_UART_Rx::FlushTransmitQueue() {
    std::uint8_t* const start = txStart.load(std::memory_order_acquire);
    std::uint8_t* const end = txEnd.load(std::memory_order_acquire);
    if (end > start)
        CComm().Write(start, static_cast<std::uint16_t>(end - start));
    txEnd.store(start, std::memory_order_release);
}
