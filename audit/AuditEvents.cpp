/*
 * Puts alarm news into the audit trail as text, and describes a settings change as a list of the
 * keys that differ. Alarm settings are first turned into keys and values, then compared by the
 * same function as other maps.
 */
#include "audit/AuditEvents.h"

#include "readings/ReceiptText.h"

namespace dazod8o {

void AuditAlarms::Heard(const AlarmNews& news) {
    // Sensors are numbered from zero but written from one: sensor 0 becomes "T1", and a negative
    // number gives "termometr".
    const std::string sensor =
        news.alarm.sensor >= 0 ? "T" + std::to_string(news.alarm.sensor + 1) : "termometr";
    switch (news.what) {
    case AlarmNews::What::Start:
        trail_.Record(audit::kAlarmStart, AlarmText(news.alarm));
        break;
    case AlarmNews::What::End:
        trail_.Record(audit::kAlarmEnd,
                      sensor + ", " + AlarmKindText(news.alarm.kind) +
                          (news.alarm.ending.empty() ? "" : " (" + news.alarm.ending + ")"));
        break;
    case AlarmNews::What::LimitChanged:
        trail_.Record(audit::kAlarmLimitChanged, AlarmText(news.alarm));
        break;
    case AlarmNews::What::Reminder:
        trail_.Record(audit::kAlarmReminder, AlarmText(news.alarm));
        break;
    case AlarmNews::What::Acknowledged:
        trail_.Record(audit::kAlarmAcknowledged,
                      sensor + ", " + AlarmKindText(news.alarm.kind) + "; kto: " + news.who +
                          (news.comment.empty() ? "" : "; komentarz: " + news.comment));
        break;
    // A test leaves no entry in the trail.
    case AlarmNews::What::Test:
        break;
    }
}

// Pairs the old and new value under each key, in key order. Before {a=1, b=2} and after {a=1, b=3,
// c=4} give "b: 2 → 3; c: – → 4"; no difference gives an empty text.
std::string ChangedKeys(const std::map<std::string, std::string>& before,
                        const std::map<std::string, std::string>& after) {
    std::map<std::string, std::pair<std::string, std::string>> all;
    for (const auto& [key, value] : before)
        all[key].first = value;
    for (const auto& [key, value] : after)
        all[key].second = value;
    std::string text;
    for (const auto& [key, values] : all) {
        // A key missing on one side holds an empty string there, so missing and empty count as
        // equal.
        if (values.first == values.second)
            continue;
        if (!text.empty())
            text += "; ";
        text += key + ": " + (values.first.empty() ? "–" : values.first) + " → " +
                (values.second.empty() ? "–" : values.second);
    }
    return text;
}

std::string ChangedAlarmSettings(const AlarmSettings& before, const AlarmSettings& after) {
    const SettingsKeys a = SettingsToKeys(before), b = SettingsToKeys(after);
    return ChangedKeys(std::map<std::string, std::string>(a.begin(), a.end()),
                       std::map<std::string, std::string>(b.begin(), b.end()));
}

} // namespace dazod8o
