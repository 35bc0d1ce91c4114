/*
 * Turns step codes into command text and reply lines into values. StepCommand picks the builder
 * for a sending step, and StepReply picks the reader for a waiting step and stores what it returns
 * in the caller's DeviceReadout. The readers find a tag, then take numbers or text from what
 * follows it. Most refuse a bad line, so the step goes on waiting, while the two clock readers
 * replace bad numbers with defaults. The device globals are not touched here; the caller passes
 * values in and out.
 */
#include "extended/ExtendedProtocol.h"

#include "extended/DeviceValues.h"

#include "base/TextBlanks.h"

#include <cstdio>
#include <vector>

namespace dazod8o {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The text after the first occurrence of `tag`, or nothing.
std::optional<std::string_view> After(std::string_view line, std::string_view tag) {
    const std::size_t at = line.find(tag);
    if (at == std::string_view::npos)
        return std::nullopt;
    return line.substr(at + tag.size());
}

// Up to `count` runs of digits, anything between them skipped; stops at the
// end of the text. Each value saturates far above any range checked.
std::vector<long> Numbers(std::string_view text, std::size_t count) {
    std::vector<long> numbers;
    std::size_t i = 0;
    while (numbers.size() < count) {
        while (i < text.size() && !IsDigit(text[i]))
            ++i;
        if (i == text.size())
            break;
        long value = 0;
        // Growth stops once the value passes 100000000, so it peaks at 1000000009 and fits even a
        // 32-bit long.
        for (; i < text.size() && IsDigit(text[i]); ++i)
            value = value > 100000000 ? value : value * 10 + (text[i] - '0');
        numbers.push_back(value);
    }
    return numbers;
}

// Like the C library's atoi: blanks, a sign, digits; wraps like 32 bits.
std::int32_t AtoiLike(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::uint32_t value = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i)
        value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
    return static_cast<std::int32_t>(negative ? 0u - value : value);
}

// The format must use exactly three int arguments; snprintf cuts the text at 63 characters.
std::string Format(const char* format, int a, int b, int c) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

} // namespace

// Always names all six switches, so the command sets the full state and not a difference. For
// switches = 5 (bits 0 and 2) it gives "ATS500= 1=1 2=0 3=1 4=0 5=0 6=0" and a carriage return;
// higher bits are ignored.
std::string SwitchesCommand(std::uint16_t switches) {
    std::string command = "ATS500=";
    for (int n = 1; n <= 6; ++n)
        command += " " + std::to_string(n) + "=" + ((switches >> (n - 1)) & 1 ? "1" : "0");
    return command + "\r";
}

// Does no range check; 1, 5, 0 becomes "ATS501=01:05:00".
std::string PeriodCommand(int hours, int minutes, int seconds) {
    return "ATS501=" + Format("%02d:%02d:%02d", hours, minutes, seconds) + "\r";
}

std::string ClockTimeCommand(const std::tm& local) {
    return "AT$S230=" + Format("%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec) + "\r";
}

std::string ClockDateCommand(const std::tm& local) {
    // tm counts Sunday as 0 but the device numbers it 7; the other days agree. Friday 15 March
    // 2024 becomes "AT$S231=2024-03-15-5".
    const int weekday = local.tm_wday == 0 ? 7 : local.tm_wday; // Monday 1 .. Sunday 7
    return "AT$S231=" +
           Format("%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) + "-" +
           std::to_string(weekday) + "\r";
}

bool HasOk(std::string_view line) {
    return line.find("OK") != std::string_view::npos;
}

std::optional<TimeOfDay> ReadTimeReply(std::string_view line, std::string_view tag) {
    const auto rest = After(line, tag);
    if (!rest)
        return std::nullopt;
    const std::vector<long> n = Numbers(*rest, 3);
    // Only upper limits are tested because Numbers never yields a negative. The size test comes
    // first, as it guards the indexing: "23:59" is refused for its missing third number.
    if (n.size() < 3 || n[0] > 23 || n[1] > 59 || n[2] > 59)
        return std::nullopt;
    return TimeOfDay{int(n[0]), int(n[1]), int(n[2])};
}

std::optional<CycleDate> ReadCycleDateReply(std::string_view line) {
    const auto rest = After(line, "AT$S502<");
    if (!rest)
        return std::nullopt;
    // The fourth number, the weekday, must be present and valid for the line to count, but it is
    // not returned.
    const std::vector<long> n = Numbers(*rest, 4);
    if (n.size() < 4 || n[0] < 1980 || n[0] > 2107 || n[1] < 1 || n[1] > 12 || n[2] < 1 ||
        n[2] > 31 || n[3] < 1 || n[3] > 7)
        return std::nullopt;
    return CycleDate{int(n[0]), int(n[1]), int(n[2])};
}

std::optional<std::uint16_t> ReadMeasurementNumberReply(std::string_view line) {
    const auto rest = After(line, "AT$S504<");
    if (!rest)
        return std::nullopt;
    // Once the tag is found this succeeds, even without digits, which give 0. Going through
    // unsigned keeps the low 16 bits: 70000 becomes 4464 and -1 becomes 65535.
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(AtoiLike(*rest)) & 0xFFFFu);
}

std::optional<std::string> ReadClockTimeReply(std::string_view line) {
    const auto rest = After(line, "AT$S230<");
    if (!rest)
        return std::nullopt;
    // Only a missing tag fails. Each bad number is replaced on its own, so "25:10:30" reads as
    // "00:10:30" and "12:40" as "12:40:00".
    std::vector<long> n = Numbers(*rest, 3);
    n.resize(3, -1); // missing numbers count as out of range
    const long limits[3] = {23, 59, 59};
    for (int i = 0; i < 3; ++i)
        if (n[i] < 0 || n[i] > limits[i])
            n[i] = 0;
    return Format("%02d:%02d:%02d", int(n[0]), int(n[1]), int(n[2]));
}

ClockDate ReadClockDateReply(std::string_view line) {
    const auto rest = After(line, "AT$S231<");
    // Each field falls back on its own: "2024-13-05-3" gives "2024-01-05" and weekday 3, and a
    // line without digits gives "1980-01-01" and weekday 1. The weekday is therefore always 1..7,
    // which StepReply relies on when it indexes weekdayNames.
    std::vector<long> n = Numbers(rest ? *rest : line, 4);
    n.resize(4, -1); // missing numbers count as out of range
    if (n[0] < 1980 || n[0] > 2107)
        n[0] = 1980;
    if (n[1] < 1 || n[1] > 12)
        n[1] = 1;
    if (n[2] < 1 || n[2] > 31)
        n[2] = 1;
    if (n[3] < 1 || n[3] > 7)
        n[3] = 1;
    return {Format("%04d-%02d-%02d", int(n[0]), int(n[1]), int(n[2])), int(n[3])};
}

// Reads pairs from left to right and stops at the first it can't use. Pairs already applied stay,
// switches not named keep their bits, and the result is true once the tag is found. With "1=1
// 2=0", the first pass sets bit 0 and leaves "2=0" for the second.
bool ReadSwitchesReply(std::string_view line, std::uint16_t& switches) {
    const auto rest = After(line, "AT$S500<");
    if (!rest)
        return false;
    std::string_view text = Trim(*rest);
    for (std::size_t eq = text.find('='); eq != std::string_view::npos; eq = text.find('=')) {
        const std::int32_t n = AtoiLike(text.substr(0, eq));
        if (n == 0 || n > 6)
            break;
        text.remove_prefix(eq + 1);
        const std::int32_t v = AtoiLike(text);
        if (v != 0 && v != 1)
            break;
        // Removing past the end of a view is undefined, and text ending in "=" leaves nothing to
        // remove; its value was read as 0.
        text.remove_prefix(text.empty() ? 0 : 1); // the value digit
        text = TrimLeft(text);
        // Must come before the shift below, since shifting by a negative count is undefined.
        if (n < 1)
            break; // a negative switch number names no switch
        // Clears the bit before setting it, so a 0 switches off as well: n = 3 and v = 0 clear bit
        // 2.
        switches = static_cast<std::uint16_t>((switches & ~(1u << (n - 1))) |
                                              (static_cast<unsigned>(v) << (n - 1)));
    }
    return true;
}

std::optional<std::string> ReadTextReply(std::string_view line, std::string_view tag) {
    const auto rest = After(line, tag);
    if (!rest)
        return std::nullopt;
    // Copied so that the result outlives the line it was cut from; an empty rest is still a
    // success.
    return std::string(*rest);
}

// Stricter than AtoiLike, as one stray character refuses the whole field. For max 59, "+7" gives 7
// and "-0" gives 0, while "-5", "60", "7a", "+" and blank text give nothing.
std::optional<int> ReadPeriodField(std::string_view text, int max) {
    text = Trim(text);
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    if (i == text.size())
        return std::nullopt;
    long value = 0;
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i]))
            return std::nullopt;
        // The cap prevents overflow on long input and still leaves the value above `max`, provided
        // `max` is no more than 100000.
        value = value > 100000 ? value : value * 10 + (text[i] - '0');
    }
    if (text[0] == '-')
        value = -value;
    if (value < 0 || value > max)
        return std::nullopt;
    return static_cast<int>(value);
}

// Takes the time as an argument, so the result depends on its inputs alone. The escape is the one
// command without a closing carriage return.
std::optional<std::string> StepCommand(StepCode code, const DeviceReadout& values,
                                       const std::tm& now) {
    switch (code) {
    case StepCode::SendEscape:
        return "+++";
    case StepCode::SendOnline:
        return "ATO\r";
    case StepCode::SendSwitches:
        return SwitchesCommand(values.switches);
    case StepCode::QuerySwitches:
        return "ATS500>\r";
    case StepCode::SendPeriod:
        return PeriodCommand(values.periodHours, values.periodMinutes, values.periodSeconds);
    case StepCode::QueryPeriod:
        return "ATS501>\r";
    case StepCode::QueryCycleStartDate:
        return "ATS502>\r";
    case StepCode::QueryCycleStartTime:
        return "ATS503>\r";
    case StepCode::QueryMeasurementNumber:
        return "ATS504>\r";
    case StepCode::SendClockTime:
        return ClockTimeCommand(now);
    case StepCode::QueryClockTime:
        return "ATS230>\r";
    case StepCode::SendClockDate:
        return ClockDateCommand(now);
    case StepCode::QueryClockDate:
        return "ATS231>\r";
    case StepCode::QueryDeviceNumber:
        return "AT/N\r";
    case StepCode::QueryVersion:
        return "AT/V\r";
    default:
        return std::nullopt;
    }
}

bool StepReply(StepCode code, std::string_view line, DeviceReadout& values) {
    switch (code) {
    case StepCode::ExpectOnlineOk:
    case StepCode::ExpectSwitchesOk:
    case StepCode::ExpectPeriodOk:
    case StepCode::ExpectClockTimeOk:
    case StepCode::ExpectClockDateOk:
        // The five confirmations carry no values and look alike, so the script's order alone tells
        // which command was confirmed.
        return HasOk(line);
    case StepCode::ParseSwitches:
        return ReadSwitchesReply(line, values.switches);
    case StepCode::ParsePeriod:
        if (const auto time = ReadTimeReply(line, "AT$S501<")) {
            // The narrowing casts lose nothing, because the reader has already limited the numbers
            // to 23, 59 and 59.
            values.periodHours = static_cast<std::uint8_t>(time->hours);
            values.periodMinutes = static_cast<std::uint8_t>(time->minutes);
            values.periodSeconds = static_cast<std::uint8_t>(time->seconds);
            return true;
        }
        return false;
    case StepCode::ParseCycleStartDate:
        if (const auto date = ReadCycleDateReply(line)) {
            values.cycleStartYear = static_cast<std::uint16_t>(date->year);
            values.cycleStartMonth = static_cast<std::uint8_t>(date->month);
            values.cycleStartDay = static_cast<std::uint8_t>(date->day);
            return true;
        }
        return false;
    case StepCode::ParseCycleStartTime:
        if (const auto time = ReadTimeReply(line, "AT$S503<")) {
            values.cycleStartHour = static_cast<std::uint8_t>(time->hours);
            values.cycleStartMinute = static_cast<std::uint8_t>(time->minutes);
            values.cycleStartSecond = static_cast<std::uint8_t>(time->seconds);
            return true;
        }
        return false;
    case StepCode::ParseMeasurementNumber:
        if (const auto number = ReadMeasurementNumberReply(line)) {
            values.measurementNumber = *number;
            return true;
        }
        return false;
    case StepCode::ParseClockTime:
        if (auto time = ReadClockTimeReply(line)) {
            values.time = std::move(*time);
            return true;
        }
        return false;
    case StepCode::ParseClockDate: {
        // This reader can't fail, so the step takes whatever line comes next and never waits for
        // another.
        ClockDate date = ReadClockDateReply(line);
        values.date = std::move(date.date);
        values.weekday = weekdayNames[date.weekday];
        return true;
    }
    case StepCode::ParseDeviceNumber:
        if (auto number = ReadTextReply(line, "AT/N<")) {
            values.number = std::move(*number);
            return true;
        }
        return false;
    case StepCode::ParseVersion:
        if (auto version = ReadTextReply(line, "AT/V<")) {
            values.version = std::move(*version);
            return true;
        }
        return false;
    default:
        return false;
    }
}

} // namespace dazod8o
