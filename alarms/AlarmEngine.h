// When alarms start and end, from the readings in arrival order. A limit
// alarm starts when a value lies outside its limit and ends only once a
// value is back inside by the hysteresis; a missing value changes nothing.
// "Brak odczytu": a sensor with limits has had no value in that many
// readings in a row. "Termometr milczy": the readings came regularly and
// then stopped for longer than allowed. Both watch only while some limit is
// set; a port that vanished makes it silent at once. No toolkit, no clock of its own.
#pragma once

#include "alarms/AlarmSettings.h"
#include "readings/Reading.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dazod8o {

enum class AlarmKind { High, Low, NoValue, Silent };

struct AlarmEvent {
    AlarmKind kind = AlarmKind::High;
    bool start = true;
    int sensor = -1;                    // 0..7; -1 for the silent thermometer
    std::optional<int> value;           // tenths, when the reading had one
    std::optional<int> limit;           // tenths, for the limit alarms
    std::optional<std::int64_t> number; // the reading's "N:"
    ReceiptTime time;
    bool linkLost = false; // the silent thermometer's port vanished
    // An end that no value brought: why ("zmiana granic", "program
    // zamknięty"); empty for an ordinary end and for a start.
    std::string ending = {};
};

// The alarm in a line of Polish, for the notice.
std::string AlarmText(const AlarmEvent& event);
// "górna granica", "dolna granica", "brak odczytu", "termometr milczy".
const char* AlarmKindText(AlarmKind kind);

class AlarmEngine {
public:
    // New settings; alarms whose limit or sensor is gone end at once ("zmiana
    // granic"), the rest are judged by the new limits at the next reading.
    void Configure(const AlarmSettings& settings, const ReceiptTime& now,
                   std::vector<AlarmEvent>& events);
    const AlarmSettings& Settings() const { return settings_; }

    void Take(const Reading& reading, std::vector<AlarmEvent>& events);
    // Called now and then: whether the readings stopped coming. `connected`:
    // the link is up, so readings may still come.
    void CheckSilence(const ReceiptTime& now, bool connected, std::vector<AlarmEvent>& events);

    // The link's port vanished: the thermometer is silent from now on, with
    // no waiting for the silence to last. When the gap ends, that alarm ends
    // and the silence is timed afresh from the gap's end.
    void LinkLost(const ReceiptTime& from, std::vector<AlarmEvent>& events);
    void GapEnded(const LinkGap& gap, std::vector<AlarmEvent>& events);

    // The alarms going on now, each as it started (with its limit as set now).
    std::vector<AlarmEvent> Active() const;
    // Every alarm going on ends now, for `why` (the program's end).
    void EndAll(const ReceiptTime& now, const std::string& why, std::vector<AlarmEvent>& events);
    // The expected time between readings, once they came regularly; 0 before.
    std::int64_t PeriodMs() const { return regular_ ? period_ : 0; }

private:
    struct SensorState {
        std::optional<AlarmEvent> high, low, noValue;
        int missing = 0;
    };
    void End(std::optional<AlarmEvent>& active, const ReceiptTime& time,
             std::optional<std::int64_t> number, std::optional<int> value,
             std::vector<AlarmEvent>& events, const std::string& why = {});

    AlarmSettings settings_;
    std::array<SensorState, kSensors> state_;
    std::optional<AlarmEvent> silent_;
    std::optional<std::int64_t> lastMs_;
    std::int64_t period_ = 0;
    int steady_ = 0; // intervals in a row that agree with the period
    bool regular_ = false;
};

} // namespace dazod8o
