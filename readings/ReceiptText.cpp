/*
 * Turns the time a reading was received into text and back. The writers shift UTC milliseconds by
 * the stored offset, split the sum into date and clock fields and print those. The readers check
 * length and separators, then digits, then ranges, and hand over a result only once all of it has
 * passed. Text without a zone becomes an instant by asking the C library for the machine's time
 * zone, the one step that depends on local settings; the rest is plain arithmetic.
 */
#include "readings/ReceiptText.h"

#include <cstdio>
#include <ctime>
#include <utility>

namespace dazod8o {

namespace {

// Fields of a wall clock with no zone attached. Month and day count from 1, and milli stays within
// 0 to 999 for times before 1970 too.
struct Civil {
    long long year;
    int month, day, hour, minute, second, milli;
};

// Days since 1970-01-01 to a proleptic Gregorian date and back (the
// well-known era-based conversion).
Civil ToCivil(std::int64_t localMs) {
    std::int64_t seconds = localMs / 1000;
    int milli = static_cast<int>(localMs % 1000);
    // Integer division rounds toward zero, so times before 1970 leave a negative remainder. For -1
    // ms this step makes 999 ms of second -1.
    if (milli < 0) {
        milli += 1000;
        --seconds;
    }
    std::int64_t days = seconds / 86400;
    std::int64_t inDay = seconds % 86400;
    // The same correction for days: second -1 becomes second 86399 of day -1, which is 23:59:59 on
    // 1969-12-31.
    if (inDay < 0) {
        inDay += 86400;
        --days;
    }
    // Moves day 0 to 0000-03-01. With years starting in March the leap day comes last and shifts
    // no other month.
    days += 719468;
    // An era is 400 years, always 146097 days. Taking off 146096 first makes the division round
    // down for negative days.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months counted from March as 0. Day 0 (1970-01-01) gives dayOfYear 306 and mp 10, hence day
    // 1 and month 1.
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February still belong to the year that began the March before, so they get one
    // added: 1969 becomes 1970 for day 0.
    const long long year = yearOfEra + era * 400 + (month <= 2);
    return {year,
            month,
            day,
            static_cast<int>(inDay / 3600),
            static_cast<int>(inDay / 60 % 60),
            static_cast<int>(inDay % 60),
            milli};
}

// The inverse of the date part of ToCivil, with the same March-based years and the same rounding
// down for negative years. It checks no ranges; callers do that first.
std::int64_t DaysFromCivil(long long year, int month, int day) {
    year -= month <= 2;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yearOfEra = year - era * 400;
    const long long dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The offset is added before splitting, so the date may change as well: unixMs 0 at -330 minutes
// gives 1969-12-31 18:30.
Civil LocalCivil(const ReceiptTime& time) {
    return ToCivil(time.unixMs + std::int64_t{time.utcOffsetMinutes} * 60000);
}

// Reads exactly `count` digits, so signs and blanks are refused. `value` is overwritten even when
// this fails, and callers must then not use it.
bool Digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
    if (at + count > text.size())
        return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// Seconds of a civil time counted as if it were UTC.
std::int64_t CivilSeconds(long long year, int month, int day, int hour, int minute, int second) {
    return DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

// The two platform functions take their arguments in opposite order and signal success
// differently. Both fill the caller's struct instead of a shared static one.
bool LocalTm(std::time_t t, std::tm& local) {
#ifdef _WIN32
    return localtime_s(&local, &t) == 0;
#else
    return localtime_r(&t, &local) != nullptr;
#endif
}

} // namespace

std::string ReceiptIsoText(const ReceiptTime& time) {
    const Civil c = LocalCivil(time);
    // The sign is printed apart from the magnitude. Dividing -30 directly would give hour 0 and
    // lose the minus; this way it prints "-00:30".
    const int offset = time.utcOffsetMinutes < 0 ? -time.utcOffsetMinutes : time.utcOffsetMinutes;
    char text[48];
    std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", c.year,
                  c.month, c.day, c.hour, c.minute, c.second, c.milli,
                  time.utcOffsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
    return text;
}

bool ReadReceiptIsoText(std::string_view text, ReceiptTime& time) {
    // 2026-12-15T18:05:32.123+01:00
    int year, month, day, hour, minute, second, milli, offsetHours, offsetMinutes;
    // The length is tested first, which keeps the fixed positions after it within the text.
    if (text.size() != 29 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':' || text[19] != '.' ||
        (text[23] != '+' && text[23] != '-') || text[26] != ':')
        return false;
    if (!Digits(text, 0, 4, year) || !Digits(text, 5, 2, month) || !Digits(text, 8, 2, day) ||
        !Digits(text, 11, 2, hour) || !Digits(text, 14, 2, minute) ||
        !Digits(text, 17, 2, second) || !Digits(text, 20, 3, milli) ||
        !Digits(text, 24, 2, offsetHours) || !Digits(text, 27, 2, offsetMinutes))
        return false;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60 ||
        offsetHours > 23 || offsetMinutes > 59)
        return false;
    // The sign covers hours and minutes together: "-05:30" is -330, not -270.
    const int offset = (text[23] == '-' ? -1 : 1) * (offsetHours * 60 + offsetMinutes);
    const std::int64_t localSeconds = CivilSeconds(year, month, day, hour, minute, second);
    // Local time minus offset is UTC, so 18:05:32 at +01:00 is stored as 17:05:32 UTC.
    time.unixMs = (localSeconds - std::int64_t{offset} * 60) * 1000 + milli;
    time.utcOffsetMinutes = offset;
    return true;
}

std::string ReceiptSpreadsheetText(const ReceiptTime& time, bool milliseconds) {
    const Civil c = LocalCivil(time);
    char text[40];
    if (milliseconds)
        std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02d:%02d:%02d.%03d", c.year, c.month,
                      c.day, c.hour, c.minute, c.second, c.milli);
    else
        std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day,
                      c.hour, c.minute, c.second);
    return text;
}

// Dashes replace the colons of the clock because Windows does not allow colons in file names.
std::string ReceiptFileStem(const ReceiptTime& time) {
    const Civil c = LocalCivil(time);
    char text[40];
    std::snprintf(text, sizeof text, "%04lld-%02d-%02d_%02d-%02d-%02d", c.year, c.month, c.day,
                  c.hour, c.minute, c.second);
    return text;
}

std::string ReceiptOffsetText(const ReceiptTime& time) {
    const int offset = time.utcOffsetMinutes < 0 ? -time.utcOffsetMinutes : time.utcOffsetMinutes;
    char text[32];
    std::snprintf(text, sizeof text, "%c%02d:%02d", time.utcOffsetMinutes < 0 ? '-' : '+',
                  offset / 60, offset % 60);
    return text;
}

bool ReadReceiptOffsetText(std::string_view text, int& utcOffsetMinutes) {
    int hours, minutes;
    if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':' ||
        !Digits(text, 1, 2, hours) || !Digits(text, 4, 2, minutes) || hours > 23 || minutes > 59)
        return false;
    utcOffsetMinutes = (text[0] == '-' ? -1 : 1) * (hours * 60 + minutes);
    return true;
}

bool ReadReceiptSpreadsheetText(std::string_view text, std::int64_t& localMs) {
    // 2026-12-15 18:05:32 or 2026-12-15 18:05:32.123
    int year, month, day, hour, minute, second, milli = 0;
    // The length tells the two forms apart: 19 characters leave milli at 0, 23 must end in a point
    // and three digits.
    if ((text.size() != 19 && text.size() != 23) || text[4] != '-' || text[7] != '-' ||
        text[10] != ' ' || text[13] != ':' || text[16] != ':' ||
        (text.size() == 23 && (text[19] != '.' || !Digits(text, 20, 3, milli))))
        return false;
    if (!Digits(text, 0, 4, year) || !Digits(text, 5, 2, month) || !Digits(text, 8, 2, day) ||
        !Digits(text, 11, 2, hour) || !Digits(text, 14, 2, minute) || !Digits(text, 17, 2, second))
        return false;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
        return false;
    localMs = CivilSeconds(year, month, day, hour, minute, second) * 1000 + milli;
    return true;
}

int LocalTimeCandidates(std::int64_t localMs, ReceiptTime (&candidates)[2]) {
    const Civil c = ToCivil(localMs);
    if (c.year < 1900 || c.year > 9999)
        return 0;
    const std::int64_t localSeconds =
        CivilSeconds(c.year, c.month, c.day, c.hour, c.minute, c.second);
    int found = 0;
    // The zone's clock, asked both ways: in and out of summer time. What it
    // gives is kept only when the clock shows that time back (a time the
    // spring skipped gives another, and so does the wrong season).
    for (const int summer : {0, 1}) {
        // Built anew for each pass, because mktime rewrites the struct it is given.
        std::tm asked{};
        asked.tm_year = static_cast<int>(c.year - 1900);
        asked.tm_mon = c.month - 1;
        asked.tm_mday = c.day;
        asked.tm_hour = c.hour;
        asked.tm_min = c.minute;
        asked.tm_sec = c.second;
        asked.tm_isdst = summer;
        // A failed mktime gives -1, which is also a real instant. The comparison below settles
        // both cases, since -1 passes only if the clock then showed the time asked for.
        const std::time_t t = std::mktime(&asked);
        std::tm shown{};
        if (!LocalTm(t, shown) ||
            CivilSeconds(shown.tm_year + 1900LL, shown.tm_mon + 1, shown.tm_mday, shown.tm_hour,
                         shown.tm_min, shown.tm_sec) != localSeconds)
            continue;
        // The offset is derived, not looked up: 18:05:32 shown for 17:05:32 UTC differs by 3600 s,
        // so 60 minutes.
        const ReceiptTime time{std::int64_t{t} * 1000 + c.milli,
                               static_cast<int>((localSeconds - std::int64_t{t}) / 60)};
        // Both passes may arrive at the same instant; counted twice, it would look like a repeated
        // hour.
        if (found == 1 && candidates[0].unixMs == time.unixMs)
            continue;
        candidates[found++] = time;
    }
    // The pass without summer time runs first but gives the later instant: 02:30 is 01:30 UTC at
    // +01:00 and 00:30 UTC at +02:00.
    if (found == 2 && candidates[1].unixMs < candidates[0].unixMs)
        std::swap(candidates[0], candidates[1]);
    return found;
}

bool ResolveLocalTime(std::int64_t localMs, std::optional<std::int64_t> previousUnixMs,
                      ReceiptTime& out) {
    ReceiptTime candidates[2];
    const int found = LocalTimeCandidates(localMs, candidates);
    if (found == 0)
        return false;
    // Say the row before was 00:59 UTC and this one reads 02:10, which may be 00:10 or 01:10 UTC.
    // The first lies before that row, so the second is taken. Without a previous row the earlier
    // one stands.
    out = candidates[0];
    // Rows come in order: the first that is not before the one ahead of it,
    // else the nearer to it.
    if (found == 2 && previousUnixMs && candidates[0].unixMs < *previousUnixMs)
        out = candidates[1];
    return true;
}

bool ReadReceiptText(std::string_view receipt, std::string_view zone,
                     std::optional<std::int64_t> previousUnixMs, ReceiptTime& out) {
    std::int64_t localMs;
    if (!ReadReceiptSpreadsheetText(receipt, localMs))
        return false;
    // Only an empty zone falls back to the machine's own. A zone that is present but malformed
    // fails, rather than being replaced by a guess.
    if (zone.empty())
        return ResolveLocalTime(localMs, previousUnixMs, out);
    int offset;
    if (!ReadReceiptOffsetText(zone, offset))
        return false;
    // With a zone given, neither the machine's settings nor the previous row has a say.
    out = {localMs - std::int64_t{offset} * 60000, offset};
    return true;
}

} // namespace dazod8o
