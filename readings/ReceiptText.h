// The PC's time of a reading as text: the civil date and time in the zone it
// was received in, computed from the stored offset (no time-zone database).
#pragma once

#include "readings/Reading.h"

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

} // namespace dazod8o
