// The rows a report is made from, read from a file: a measurement file or a
// recording (its times of receipt and gaps beside it), or the CSV the
// program and dazod8o-log write (its "odebrano" column the times of receipt).
#pragma once

#include "report/Report.h"

#include <filesystem>
#include <string>
#include <vector>

namespace dazod8o {

struct ReportInput {
    MeasurementStore rows;
    std::size_t count = 0; // complete rows
    ReceiptTimes receipts;
    std::vector<ReportGap> gaps;
};

// False, with a Polish reason, when the file is missing or cannot be read,
// or holds no measurement.
bool ReadReportInput(const std::filesystem::path& path, ReportInput& input, std::string& problem);

} // namespace dazod8o
