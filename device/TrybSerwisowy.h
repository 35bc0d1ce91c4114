// Extended mode: the actions of the extended page on the device session, the
// register bits its two check boxes set, and what a read-out shows, as texts.
// No widget here: the page (views/ExtendedPage) shows and asks.
#pragma once

#include "audit/AuditTrail.h"

#include "extended/ExtendedProtocol.h"
#include "extended/StepEngine.h"

#include <cstdint>
#include <wx/string.h>

namespace dazod8o {
class DeviceSession;
}

class TrybSerwisowy {
public:
    explicit TrybSerwisowy(dazod8o::DeviceSession& session) : session_(session) {}
    virtual ~TrybSerwisowy() = default;
    // Where each setting written to the device is recorded, with what the
    // device held before; none: nowhere.
    void SetAudit(dazod8o::AuditTrail* audit) { audit_ = audit; }

    // Page actions. Reads the device out on the running link, or scans for it.
    void StartExtendedSession();
    // False when no link to the device runs: nothing is sent.
    bool AcceptClockSetting();
    bool SendSwitchSettings();
    enum class PeriodOutcome { Sent, Wrong, NoLink };
    // The three period fields as typed, checked in order; a wrong one stops
    // the check with the fields before it stored, and nothing is sent.
    PeriodOutcome AcceptPeriodSetting(const wxString& hours, const wxString& minutes,
                                      const wxString& seconds);
    // The recording box: switch 1, and recording starts with the error flags
    // (switches 5 and 6) cleared.
    void SetRecording(bool on);
    // The automatic-measurement box: switch 4.
    void SetAutomaticPeriod(bool on);
    // "ODŚWIEŻENIE ODCZYTU" reads the device out only while no sequence runs.
    bool MayRefresh() const;

    // What a read-out shows in each field.
    struct Readout {
        wxString periodHours, periodMinutes, periodSeconds;
        wxString cycleStartDate, cycleStartTime, measurementNumber;
        wxString clockTime, clockDate, clockWeekday, deviceNumber, version;
        wxString status; // the device's error flags
        bool recording = false, automaticPeriod = false;
    };
    static Readout ShowReadout(const dazod8o::DeviceReadout& values);
    // A running sequence in words ("Odczyt rejestrów: 3 z 13").
    static wxString ProgressText(const dazod8o::ScriptProgress& progress);

private:
    void Record(const std::string& details) const;
    dazod8o::AuditTrail* audit_ = nullptr;
    // A setting's sequence, read back afterwards; false when no link runs.
    bool RunSetting(const dazod8o::Script& setting);

    dazod8o::DeviceSession& session_;
};
