// The link worker: owns the serial port while a device is connected, copies
// received bytes into its link's receive buffer and sends what the GUI thread
// queues. Joinable: whoever ends the link joins it (Link::WaitForWorkerEnd).
#pragma once

#include "link/CComm.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <wx/thread.h>

namespace dazod8o {
class Link;
}

class MyThread_UART_Rx : public wxThread {
public:
    explicit MyThread_UART_Rx(dazod8o::Link& link);

    // One step: open the port, or move received bytes, flush the transmit
    // queue and honour a stop request. Runs with the GUI thread held off.
    void PollStep();
    void FlushTransmitQueue();

protected:
    ExitCode Entry() override;

private:
    // Waits for the port (or, while it is closed, for the retry time) between steps.
    void WaitBetweenSteps();
    // Reads what the port has into the backlog, as far as it has room.
    std::size_t TakeFromPort();
    // Moves backlog bytes into the receive buffer up to one byte short of its end.
    void FeedReceiveBuffer();

    dazod8o::Link& m_link;
    CComm m_port; // this thread's alone
    bool m_finished = false;
    bool m_portOpen = false;
    bool m_hungUp = false;
    // Bytes read from the port that the receive buffer has no room for yet: the GUI
    // thread was busy. They wait here instead of overwriting unread bytes.
    std::unique_ptr<std::uint8_t[]> m_backlog;
    std::size_t m_backlogBegin = 0, m_backlogEnd = 0;
};
