// What the programs tell their audit trail: the alarms' news as a consumer
// of it, and the texts of changed settings ("klucz: stare → nowe").
#pragma once

#include "alarms/AlarmKeeper.h"
#include "audit/AuditTrail.h"

#include <map>
#include <string>

namespace dazod8o {

class AuditAlarms : public AlarmNewsConsumer {
public:
    explicit AuditAlarms(AuditTrail& trail) : trail_(trail) {}
    void Heard(const AlarmNews& news) override;

private:
    AuditTrail& trail_;
};

// Each key whose value differs, "klucz: stare → nowe", joined by "; " (a key
// missing on one side reads "–"); empty when nothing changed.
std::string ChangedKeys(const std::map<std::string, std::string>& before,
                        const std::map<std::string, std::string>& after);
// The same for the alarms' settings, by their keys in the settings file.
std::string ChangedAlarmSettings(const AlarmSettings& before, const AlarmSettings& after);

} // namespace dazod8o
