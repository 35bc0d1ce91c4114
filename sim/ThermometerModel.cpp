/*
 * Plays the device side of a serial conversation: Receive collects incoming bytes in pending_,
 * cuts requests out of them and returns the answers as text. It starts in measuring mode, where
 * ">T" asks for a measurement and "+++" switches to command mode; there Command serves lines ended
 * by a carriage return until "ATO" switches back. Both modes share the request and reply counters,
 * which decide when the device falls silent or breaks a reply. Nothing here takes a lock, so calls
 * from several threads need one outside.
 */
#include "sim/ThermometerModel.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Reads up to `count` decimal numbers, skipping anything between them.
std::vector<int> Numbers(const std::string& text, std::size_t count) {
    // "00:01:30" gives 0, 1, 30. A minus sign is skipped like any other separator, and text after
    // the last wanted number is not looked at, so callers check the size and the ranges
    // themselves.
    std::vector<int> values;
    std::size_t i = 0;
    while (values.size() < count && i < text.size()) {
        while (i < text.size() && (text[i] < '0' || text[i] > '9'))
            ++i;
        if (i == text.size())
            break;
        int value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            value = value * 10 + (text[i++] - '0') % 1000000;
        values.push_back(value);
    }
    return values;
}

bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

std::tm Broken(std::time_t t) {
    std::tm out{};
    gmtime_r(&t, &out);
    return out;
}

// Takes a copy because timegm normalises the fields it is given in place.
std::time_t Join(std::tm t) {
    return timegm(&t);
}

// Local time of the PC, as seconds of a UTC calendar (the device has no zones).
std::time_t PcClock() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Broken() on this value gives the local wall-clock fields back: 14:00 local time reads as
    // 14:00 in any zone.
    return Join(local);
}

// tm_wday counts from Sunday = 0; the device counts Monday = 1 to Sunday = 7.
int DeviceWeekday(const std::tm& t) {
    return t.tm_wday == 0 ? 7 : t.tm_wday;
}

} // namespace

std::string FormatTemperature(double value, bool blankAfterSign) {
    // Rounded before the sign is chosen, so -0.04 prints as "+0.0" and not "-0.0"; fabs then drops
    // the sign of a negative zero.
    const double rounded = std::round(value * 10.0) / 10.0;
    char text[32];
    std::snprintf(text, sizeof text, "%c%s%.1f", rounded < 0 ? '-' : '+', blankAfterSign ? " " : "",
                  std::fabs(rounded));
    return text;
}

ThermometerModel::ThermometerModel(SimOptions options) : options_(std::move(options)) {}

std::time_t ThermometerModel::Clock() const {
    return PcClock() + clockOffset_;
}

// Called once per request, since it counts. With silentAfter = 2 the first two requests are
// answered, with 0 none, and a negative value turns the fault off. An unanswered request also has
// no effect: Receive neither changes mode nor runs the command.
bool ThermometerModel::Answering() {
    ++requestCount_;
    return options_.silentAfter < 0 || requestCount_ <= options_.silentAfter;
}

std::string ThermometerModel::Reply(std::string text) {
    ++replies_;
    return text;
}

std::string ThermometerModel::NextMeasurement() {
    // Reply has not counted this one yet, hence the + 1: malformedReply = 3 matches while replies_
    // is still 2. Measurements sent unasked count as replies too.
    const bool broken = options_.malformedReply > 0 && replies_ + 1 == options_.malformedReply;
    return Reply(Measurement(broken));
}

std::string ThermometerModel::Measurement(bool broken) {
    // Counted up first, so the first measurement is N:0001; after N:9999 comes N:0000, while the
    // curve goes on with the full number.
    ++measurementSerial_;
    const std::tm now = Broken(Clock());
    char head[64];
    std::snprintf(head, sizeof head, "N:%04u%sTime:%02d:%02d:%02d", measurementSerial_ % 10000,
                  options_.separator.c_str(), now.tm_hour, now.tm_min, now.tm_sec);
    std::string reply = head;
    // One full swing takes curvePeriod measurements; max keeps a period of 0 from dividing by
    // zero. With the defaults, measurement 10 of 40 is at the peak, so sensor 1 shows 21.5 + 2.0 =
    // 23.5 and sensor 3 shows 24.5.
    const double phase = 2.0 * M_PI * measurementSerial_ / std::max(1, options_.curvePeriod);
    for (int n = 1; n <= 8; ++n) {
        reply += options_.separator + "T" + std::to_string(n) + "=";
        if (options_.missingSensors & (1u << (n - 1))) {
            reply += "-----" + options_.unit;
            continue;
        }
        const double value = options_.base + 0.5 * (n - 1) + options_.amplitude * std::sin(phase) +
                             options_.rise * measurementSerial_;
        reply += FormatTemperature(value, options_.blankAfterSign) + options_.unit;
        // A broken reply stops in the middle of its fifth field.
        if (broken && n == 5)
            return reply.substr(0, reply.size() - 2) + "\r\n";
    }
    return reply + "\r\n";
}

std::string ThermometerModel::Receive(const std::string& bytes, std::uint32_t lineBaud) {
    // At another speed the device sees only noise.
    const bool dataSpeed = lineBaud == options_.baud;
    const bool commandSpeed =
        lineBaud == (options_.commandBaud != 0 ? options_.commandBaud : options_.baud);
    if (!dataSpeed && !commandSpeed)
        return {};
    // Kept across calls, so a request may arrive split over several reads.
    pending_ += bytes;
    std::string out;
    for (;;) {
        if (!commandMode_) {
            const std::size_t probe = dataSpeed ? pending_.find(">T") : std::string::npos;
            const std::size_t escape = commandSpeed ? pending_.find("+++") : std::string::npos;
            // Two characters are enough to keep: "++" may still become "+++", and ">" may become
            // ">T".
            if (probe == std::string::npos && escape == std::string::npos) {
                // Keep a possible start of the next token only.
                if (pending_.size() > 2)
                    pending_.erase(0, pending_.size() - 2);
                return out;
            }
            // The token that came first is served first: in ">T+++" the measurement goes out
            // before the mode changes.
            if (escape == std::string::npos || (probe != std::string::npos && probe < escape)) {
                pending_.erase(0, probe + 2);
                requests_.push_back({">T", lineBaud});
                if (Answering()) {
                    const bool broken =
                        options_.malformedReply > 0 && replies_ + 1 == options_.malformedReply;
                    out += Reply(Measurement(broken));
                }
            } else {
                pending_.erase(0, escape + 3);
                requests_.push_back({"+++", lineBaud});
                if (Answering()) {
                    commandMode_ = true;
                    out += Reply("OK\r");
                }
            }
            // Goes round again for the rest of the bytes: "+++ATO\r" in one call returns
            // "OK\rOK\r" and ends in measuring mode.
            continue;
        }
        // Command mode: the escape again, or one line per carriage return.
        if (!commandSpeed) {
            pending_.clear();
            return out;
        }
        // Tested before the search for a carriage return, because the escape has no line end and
        // would otherwise wait for one.
        if (StartsWith(pending_, "+++")) {
            pending_.erase(0, 3);
            requests_.push_back({"+++", lineBaud});
            if (Answering())
                out += Reply("OK\r");
            continue;
        }
        // An unfinished line stays in pending_ until its carriage return comes.
        const std::size_t end = pending_.find('\r');
        if (end == std::string::npos)
            return out;
        const std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        requests_.push_back({line + "\r", lineBaud});
        if (Answering())
            out += Reply(Command(line));
    }
}

// Queries must match the whole line, settings only by their prefix; the rest is checked by value.
// A line that fits neither, or a value out of range, gets "ERROR\r" and changes nothing.
std::string ThermometerModel::Command(const std::string& line) {
    char text[160];
    const auto time3 = [&](const char* tag, int h, int m, int s) {
        std::snprintf(text, sizeof text, "%s%02d:%02d:%02d\r", tag, h, m, s);
        return std::string(text);
    };
    const auto date4 = [&](const char* tag, int y, int mo, int d, int w) {
        std::snprintf(text, sizeof text, "%s%04d-%02d-%02d-%d\r", tag, y, mo, d, w);
        return std::string(text);
    };
    // Read once, so the fields of one answer belong to the same instant.
    const std::tm clock = Broken(Clock());
    SimOptions& o = options_;

    if (line == "ATO") {
        commandMode_ = false;
        return "OK\r";
    }
    if (line == "ATS500>") {
        std::string reply = "AT$S500<";
        // Bit n-1 is switch n: the value 5 prints as 1=1 2=0 3=1 4=0 5=0 6=0.
        for (int n = 1; n <= 6; ++n)
            reply += " " + std::to_string(n) + "=" + ((o.switches >> (n - 1)) & 1 ? "1" : "0");
        return reply + "\r";
    }
    if (line == "ATS501>")
        return time3("AT$S501<", o.periodHours, o.periodMinutes, o.periodSeconds);
    if (line == "ATS502>")
        return date4("AT$S502<", o.cycleYear, o.cycleMonth, o.cycleDay, o.cycleWeekday);
    if (line == "ATS503>")
        return time3("AT$S503<", o.cycleHour, o.cycleMinute, o.cycleSecond);
    if (line == "ATS504>")
        return "AT$S504<" + std::to_string(o.measurementNumber) + "\r";
    if (line == "ATS230>")
        return time3("AT$S230<", clock.tm_hour, clock.tm_min, clock.tm_sec);
    if (line == "ATS231>")
        return date4("AT$S231<", clock.tm_year + 1900, clock.tm_mon + 1, clock.tm_mday,
                     DeviceWeekday(clock));
    if (line == "AT/N")
        return "AT/N<" + o.deviceNumber + "\r";
    if (line == "AT/V")
        return "AT/V<" + o.version + "\r";

    if (StartsWith(line, "ATS500=")) {
        // Changed in a copy and stored after the last pair, so one bad pair leaves all switches as
        // they were.
        std::uint16_t switches = o.switches;
        const std::string pairs = line.substr(7);
        // Looks at the one character on each side of every '=': "1=1 2=0" sets switch 1 and clears
        // switch 2. Switches not named keep their state.
        for (std::size_t eq = pairs.find('='); eq != std::string::npos;
             eq = pairs.find('=', eq + 1)) {
            const int n = eq > 0 ? pairs[eq - 1] - '0' : 0;
            const int v = eq + 1 < pairs.size() ? pairs[eq + 1] - '0' : -1;
            if (n < 1 || n > 6 || (v != 0 && v != 1))
                return "ERROR\r";
            // Clears the bit, then puts the new value in: 3 with "2=0" becomes 1.
            switches = static_cast<std::uint16_t>((switches & ~(1u << (n - 1))) | (v << (n - 1)));
        }
        o.switches = switches;
        return "OK\r";
    }
    if (StartsWith(line, "ATS501=")) {
        const std::vector<int> v = Numbers(line.substr(7), 3);
        if (v.size() != 3 || v[0] > 23 || v[1] > 59 || v[2] > 59)
            return "ERROR\r";
        o.periodHours = v[0];
        o.periodMinutes = v[1];
        o.periodSeconds = v[2];
        return "OK\r";
    }
    if (StartsWith(line, "AT$S230=")) {
        const std::vector<int> v = Numbers(line.substr(8), 3);
        if (v.size() != 3 || v[0] > 23 || v[1] > 59 || v[2] > 59)
            return "ERROR\r";
        std::tm set = clock;
        set.tm_hour = v[0];
        set.tm_min = v[1];
        set.tm_sec = v[2];
        // Stores the distance to the PC clock rather than the time itself, so the device clock
        // keeps running. If both show 10:00:00 and 12:30:00 is set, the offset is 9000 seconds;
        // the date stays.
        clockOffset_ = Join(set) - PcClock();
        return "OK\r";
    }
    if (StartsWith(line, "AT$S231=")) {
        const std::vector<int> v = Numbers(line.substr(8), 4);
        if (v.size() != 4 || v[0] < 1980 || v[0] > 2107 || v[1] < 1 || v[1] > 12 || v[2] < 1 ||
            v[2] > 31 || v[3] < 1 || v[3] > 7)
            return "ERROR\r";
        // Keeps the time of day and replaces the date. The weekday is only checked for range; the
        // answer to ATS231> works it out from the date.
        std::tm set = clock;
        set.tm_year = v[0] - 1900;
        set.tm_mon = v[1] - 1;
        set.tm_mday = v[2];
        clockOffset_ = Join(set) - PcClock();
        return "OK\r";
    }
    return "ERROR\r";
}
