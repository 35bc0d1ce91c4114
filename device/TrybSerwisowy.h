// Extended mode: the command channel, the step engine's senders, checks and
// actions, and the actions of the extended page.
#pragma once

#include "extended/StepEngine.h"

#include <cstdint>
#include <string>
#include <vector>

class TrybSerwisowy {
public:
    virtual ~TrybSerwisowy() = default;

    // Page actions.
    void StartExtendedSession();
    void AcceptClockSetting();
    void SendSwitchSettings();
    void AcceptPeriodSetting();
    bool CheckDeviceState();
    bool ShowReadout();
    // Reads the device out again without clearing the page (after a setting).
    void ReadBack();
    // The status after a command the device did not answer while it went on
    // sending readings.
    void SayCommandsUnanswered();

    // Command channel and engine.
    // Hands `length` bytes placed at the start of txBuffer to the worker and
    // arms the reply time-out.
    void SendExtendedCommand(const std::uint8_t* bytes, int length);
    void HandleExtendedReply(const char* line);
    void RunScript(const dazod8o::Script& codes);

    // The sender and the check of one step code.
    void Send(dazod8o::StepCode code);
    bool Check(dazod8o::StepCode code, const char* line);

private:
    void SendText(const std::string& command);
    // False, after telling the user, when no link to the device is running.
    bool RequireLink();
};

// Disables (or enables) the six clock and period controls, in page order.
void EnableClockAndPeriodControls(bool enable);
