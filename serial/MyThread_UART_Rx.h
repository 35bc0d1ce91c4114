// The link worker: owns the serial port while a device is connected, copies
// received bytes into rxBuffer and sends what the GUI thread queues.
#pragma once

#include <wx/thread.h>

class MyThread_UART_Rx : public wxThread {
public:
    MyThread_UART_Rx() : wxThread(wxTHREAD_DETACHED) {}

    // One step: open the port, or move received bytes, flush the transmit
    // queue and honour a stop request. Runs with the GUI thread held off.
    void PollStep();
    void FlushTransmitQueue();

protected:
    ExitCode Entry() override;

private:
    // Waits for the port (or, while it is closed, for the retry time) between steps.
    void WaitBetweenSteps();

    bool m_finished = false;
    bool m_portOpen = false;
    bool m_hungUp = false;
};
