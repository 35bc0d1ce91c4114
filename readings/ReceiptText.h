// The PC's time of a reading as text: the civil date and time in the zone it
// was received in, computed from the stored offset (no time-zone database).
#pragma once

#include "readings/Reading.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dazod8o {

// "2026-12-15T18:05:32.123+01:00": everything a ReceiptTime holds.
std::string ReceiptIsoText(const ReceiptTime& time);
// The same text read back; false for anything else.
bool ReadReceiptIsoText(std::string_view text, ReceiptTime& time);
// "2026-12-15 18:05:32.123", local time, as spreadsheets read a date and time;
// "2026-12-15 18:05:32" without `milliseconds` (a spreadsheet with a decimal
// comma reads no fraction after a point).
std::string ReceiptSpreadsheetText(const ReceiptTime& time, bool milliseconds = true);
// "2026-12-15_18-05-32", local time: usable in a file name everywhere.
std::string ReceiptFileStem(const ReceiptTime& time);

// The zone's offset from UTC as the files' "strefa" column holds it, beside
// the spreadsheet text: "+01:00", "-05:30", "+00:00".
std::string ReceiptOffsetText(const ReceiptTime& time);
// That text back as minutes east of UTC; false for anything else.
bool ReadReceiptOffsetText(std::string_view text, int& utcOffsetMinutes);
// A spreadsheet text, with or without its milliseconds, as the civil time it
// names: milliseconds since 1970-01-01 00:00 of that wall clock, no zone.
bool ReadReceiptSpreadsheetText(std::string_view text, std::int64_t& localMs);

// A wall-clock time of this machine's time zone as a ReceiptTime, for files
// written before the zone was: false when the zone's clock never showed it
// (the hour skipped in spring). The autumn's repeated hour shows twice: the
// earlier is taken, or, given the time of the row before, the first not
// before it, so rows going back an hour take the later offset.
bool ResolveLocalTime(std::int64_t localMs, std::optional<std::int64_t> previousUnixMs,
                      ReceiptTime& out);
// Every time the zone's clock showed `localMs`, earliest first: 0, 1 or 2.
int LocalTimeCandidates(std::int64_t localMs, ReceiptTime (&candidates)[2]);

// A file's "odebrano" text and its "strefa" text as a ReceiptTime: exact with
// a zone; an empty zone (files without the column) resolved by
// ResolveLocalTime. False when either does not read.
bool ReadReceiptText(std::string_view receipt, std::string_view zone,
                     std::optional<std::int64_t> previousUnixMs, ReceiptTime& out);

} // namespace dazod8o
