/*
 * Turns readings, link changes and periodic checks into alarm starts and ends, which the calls
 * append to the caller's `events`. An optional AlarmEvent for each alarm is filled while the alarm
 * goes on and empty otherwise, so an alarm starts once however many readings confirm it. Limit and
 * missing-value alarms are judged in Take from the values; silence is judged in CheckSilence from
 * the pace that Take measures. Time enters only through the arguments, so CheckSilence has to be
 * called repeatedly for a silence to be noticed.
 */
#include "alarms/AlarmEngine.h"

#include <cstdlib>

namespace dazod8o {

namespace {
// Readings count as coming regularly after this many intervals in a row that
// agree with each other within a quarter.
constexpr int kSteadyIntervals = 3;
} // namespace

// KindNamed in AlarmKeeper.cpp compares the alarm log's text with these words, so changing one
// leaves that kind unrecognised in lines already written.
const char* AlarmKindText(AlarmKind kind) {
    switch (kind) {
    case AlarmKind::High:
        return "górna granica";
    case AlarmKind::Low:
        return "dolna granica";
    case AlarmKind::NoValue:
        return "brak odczytu";
    case AlarmKind::Silent:
        return "termometr milczy";
    }
    return "";
}

// Sensors count from 0 in the event and from 1 in the text: sensor 2 is "T3". A limit alarm that
// lacks its value or limit shows "?" in that place.
std::string AlarmText(const AlarmEvent& event) {
    const std::string sensor = "T" + std::to_string(event.sensor + 1);
    switch (event.kind) {
    case AlarmKind::High:
    case AlarmKind::Low:
        return sensor + ": " + (event.value ? TenthsText(*event.value) : std::string("?")) +
               " °C " + (event.kind == AlarmKind::High ? "powyżej górnej" : "poniżej dolnej") +
               " granicy " + (event.limit ? TenthsText(*event.limit) : std::string("?")) + " °C";
    case AlarmKind::NoValue:
        return sensor + ": brak odczytu";
    case AlarmKind::Silent:
        return event.linkLost ? "Termometr milczy: port niedostępny (odłączony?)"
                              : "Termometr milczy: brak pomiarów";
    }
    return {};
}

// Does nothing when the alarm is not on, so callers need not check first. The end is a copy of the
// stored start, which keeps its kind, sensor, limit and linkLost.
void AlarmEngine::End(std::optional<AlarmEvent>& active, const ReceiptTime& time,
                      std::optional<std::int64_t> number, std::optional<int> value,
                      std::vector<AlarmEvent>& events, const std::string& why) {
    if (!active)
        return;
    AlarmEvent end = *active;
    end.start = false;
    end.time = time;
    end.number = number;
    end.value = value;
    end.ending = why;
    events.push_back(end);
    active.reset();
}

void AlarmEngine::Configure(const AlarmSettings& settings, const ReceiptTime& now,
                            std::vector<AlarmEvent>& events) {
    settings_ = settings;
    for (int n = 0; n < kSensors; ++n) {
        SensorState& s = state_[n];
        const SensorLimits& limits = settings_.sensors[n];
        static const std::string kChanged = "zmiana granic";
        if (!limits.high)
            End(s.high, now, std::nullopt, std::nullopt, events, kChanged);
        if (!limits.low)
            End(s.low, now, std::nullopt, std::nullopt, events, kChanged);
        if (!limits.On() || settings_.missingReadings == 0)
            End(s.noValue, now, std::nullopt, std::nullopt, events, kChanged);
        // An alarm that stays on keeps the value and time of its start but takes the new limit;
        // AlarmKeeper::Configure finds the change by comparing Active before and after.
        if (s.high)
            s.high->limit = limits.high;
        if (s.low)
            s.low->limit = limits.low;
        if (!limits.On())
            s.missing = 0;
    }
}

void AlarmEngine::Take(const Reading& reading, std::vector<AlarmEvent>& events) {
    const ReceiptTime& time = reading.received;
    // The pace of the readings, for the silent thermometer.
    if (lastMs_) {
        const std::int64_t interval = time.unixMs - *lastMs_;
        // After an interval of 1000 ms, 750 to 1250 ms agree (250 * 4 <= 1000) and 1251 ms does
        // not. Each interval is compared with the one just before it, so a slowly drifting pace
        // still counts as regular.
        if (period_ > 0 && std::llabs(interval - period_) * 4 <= period_)
            ++steady_;
        else
            steady_ = 0;
        period_ = interval;
        // steady_ counts agreements between neighbours, one fewer than the intervals: four
        // readings 1000 ms apart give three intervals and steady_ = 2, and 2 + 1 >= 3 makes the
        // pace regular. One interval that disagrees makes it irregular at once.
        regular_ = steady_ + 1 >= kSteadyIntervals && period_ > 0;
    }
    lastMs_ = time.unixMs;
    // A reading without a single value ends the silence too: it is the arrival that counts.
    End(silent_, time, reading.number, std::nullopt, events);

    const int hysteresis = settings_.hysteresisTenths;
    for (int n = 0; n < kSensors; ++n) {
        const SensorLimits& limits = settings_.sensors[n];
        SensorState& s = state_[n];
        if (!limits.On())
            continue;
        const std::optional<std::int32_t>& value = reading.tenths[n];
        if (!value) {
            ++s.missing;
            // With missingReadings at 3, the third reading in a row without a value starts the
            // alarm; at 0 it never starts. The count goes on while the alarm is on, and
            // `!s.noValue` keeps it from starting again.
            if (settings_.missingReadings > 0 && s.missing >= settings_.missingReadings &&
                !s.noValue) {
                s.noValue = AlarmEvent{AlarmKind::NoValue, true,           n,   std::nullopt,
                                       std::nullopt,       reading.number, time};
                events.push_back(*s.noValue);
            }
            continue; // a missing value neither starts nor ends a limit alarm
        }
        s.missing = 0;
        End(s.noValue, time, reading.number, *value, events);
        const int v = *value;
        if (limits.high) {
            // With a limit of 250 and a hysteresis of 5, in tenths, 251 starts the alarm and 245
            // or less ends it; 246 to 250 leave things as they were.
            if (s.high && v <= *limits.high - hysteresis)
                End(s.high, time, reading.number, v, events);
            else if (!s.high && v > *limits.high) {
                s.high = AlarmEvent{AlarmKind::High, true, n, v, limits.high, reading.number, time};
                events.push_back(*s.high);
            }
        }
        // Judged apart from the upper limit, so one reading that drops far enough can end the high
        // alarm and start the low one.
        if (limits.low) {
            if (s.low && v >= *limits.low + hysteresis)
                End(s.low, time, reading.number, v, events);
            else if (!s.low && v < *limits.low) {
                s.low = AlarmEvent{AlarmKind::Low, true, n, v, limits.low, reading.number, time};
                events.push_back(*s.low);
            }
        }
    }
}

void AlarmEngine::CheckSilence(const ReceiptTime& now, bool connected,
                               std::vector<AlarmEvent>& events) {
    if (!connected) {
        // Nothing more can come: measuring was ended, not silenced.
        End(silent_, now, std::nullopt, std::nullopt, events);
        // The pace must prove regular again after reconnecting, and with lastMs_ empty the time
        // spent disconnected is not taken for an interval.
        regular_ = false;
        steady_ = 0;
        lastMs_.reset();
        return;
    }
    if (silent_ || !regular_ || !lastMs_ || !settings_.AnyLimit())
        return; // with no alarm set, nothing is watched
    // Without a set time three periods are allowed: at 1000 ms the alarm starts once more than
    // 3000 ms have passed. The seconds are widened before multiplying, so the product is not
    // limited to an int.
    const std::int64_t allowed =
        settings_.silenceSeconds > 0 ? std::int64_t{settings_.silenceSeconds} * 1000 : 3 * period_;
    if (now.unixMs - *lastMs_ > allowed) {
        silent_ =
            AlarmEvent{AlarmKind::Silent, true, -1, std::nullopt, std::nullopt, std::nullopt, now};
        events.push_back(*silent_);
    }
}

// Needs no regular pace, unlike CheckSilence. A silence already on stays as it is, without
// linkLost, so GapEnded does not end it.
void AlarmEngine::LinkLost(const ReceiptTime& from, std::vector<AlarmEvent>& events) {
    if (silent_ || !settings_.AnyLimit())
        return;
    silent_ =
        AlarmEvent{AlarmKind::Silent, true, -1, std::nullopt, std::nullopt, std::nullopt, from};
    silent_->linkLost = true;
    events.push_back(*silent_);
}

void AlarmEngine::GapEnded(const LinkGap& gap, std::vector<AlarmEvent>& events) {
    if (silent_ && silent_->linkLost)
        End(silent_, gap.to, std::nullopt, std::nullopt, events);
    // Readings may take a while to come again: the silence counts from here.
    if (lastMs_)
        lastMs_ = gap.to.unixMs;
}

void AlarmEngine::EndAll(const ReceiptTime& now, const std::string& why,
                         std::vector<AlarmEvent>& events) {
    End(silent_, now, std::nullopt, std::nullopt, events, why);
    for (SensorState& s : state_)
        for (auto* alarm : {&s.high, &s.low, &s.noValue})
            End(*alarm, now, std::nullopt, std::nullopt, events, why);
}

// Returns copies, so a caller may change them without touching the alarms themselves.
std::vector<AlarmEvent> AlarmEngine::Active() const {
    std::vector<AlarmEvent> active;
    if (silent_)
        active.push_back(*silent_);
    for (const SensorState& s : state_)
        for (const auto* alarm : {&s.high, &s.low, &s.noValue})
            if (*alarm)
                active.push_back(**alarm);
    return active;
}

} // namespace dazod8o
