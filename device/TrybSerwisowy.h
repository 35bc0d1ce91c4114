// Extended mode: the actions of the extended page, and what a read-out
// shows on it. The session runs the commands and the step engine.
#pragma once

#include "extended/ExtendedProtocol.h"
#include "extended/StepEngine.h"

#include <cstdint>

namespace dazod8o {
class DeviceSession;
}
struct WindowControls;

class TrybSerwisowy {
public:
    TrybSerwisowy(dazod8o::DeviceSession& session, WindowControls& controls)
        : session_(session), controls_(controls) {}
    virtual ~TrybSerwisowy() = default;

    // Page actions.
    void StartExtendedSession();
    void AcceptClockSetting();
    void SendSwitchSettings();
    void AcceptPeriodSetting();
    // Reads the device out again without clearing the page (after a setting).
    void ReadBack();

    // What the session tells.
    // Empties the page's fields, its settings offered only once read.
    void ClearPage();
    void ShowReadout(const dazod8o::DeviceReadout& values);
    void ShowProgress(const dazod8o::ScriptProgress& progress);
    // The status after a command the device did not answer while it went on
    // sending readings.
    void SayCommandsUnanswered();

private:
    // False, after telling the user, when no link to the device is running.
    bool RequireLink();

    dazod8o::DeviceSession& session_;
    WindowControls& controls_;
};

// Disables (or enables) the six clock and period controls, in page order.
void EnableClockAndPeriodControls(const WindowControls& controls, bool enable);
