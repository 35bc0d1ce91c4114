#include "readings/ReceiptText.h"

#include <cstdio>

namespace dazod8o {

namespace {

struct Civil {
    long long year;
    int month, day, hour, minute, second, milli;
};

// Days since 1970-01-01 to a proleptic Gregorian date and back (the
// well-known era-based conversion).
Civil ToCivil(std::int64_t localMs) {
    std::int64_t seconds = localMs / 1000;
    int milli = static_cast<int>(localMs % 1000);
    if (milli < 0) {
        milli += 1000;
        --seconds;
    }
    std::int64_t days = seconds / 86400;
    std::int64_t inDay = seconds % 86400;
    if (inDay < 0) {
        inDay += 86400;
        --days;
    }
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const long long year = yearOfEra + era * 400 + (month <= 2);
    return {year,
            month,
            day,
            static_cast<int>(inDay / 3600),
            static_cast<int>(inDay / 60 % 60),
            static_cast<int>(inDay % 60),
            milli};
}

std::int64_t DaysFromCivil(long long year, int month, int day) {
    year -= month <= 2;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yearOfEra = year - era * 400;
    const long long dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

Civil LocalCivil(const ReceiptTime& time) {
    return ToCivil(time.unixMs + std::int64_t{time.utcOffsetMinutes} * 60000);
}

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

} // namespace

std::string ReceiptIsoText(const ReceiptTime& time) {
    const Civil c = LocalCivil(time);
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
    const int offset = (text[23] == '-' ? -1 : 1) * (offsetHours * 60 + offsetMinutes);
    const std::int64_t localSeconds =
        DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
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

std::string ReceiptFileStem(const ReceiptTime& time) {
    const Civil c = LocalCivil(time);
    char text[40];
    std::snprintf(text, sizeof text, "%04lld-%02d-%02d_%02d-%02d-%02d", c.year, c.month, c.day,
                  c.hour, c.minute, c.second);
    return text;
}

} // namespace dazod8o
