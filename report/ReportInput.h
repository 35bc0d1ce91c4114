// The files a report is made from, read as they stream: measurement files
// and recordings (their times of receipt and gaps beside them), and the CSVs
// the program and dazod8o-log write (the "odebrano" and "strefa" columns the
// times of receipt). Read in large blocks, never whole, and hashed on the way.
#pragma once

#include "report/ReportScan.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dazod8o {

struct ReportInputFile {
    std::string name; // as given
    std::filesystem::path path;
    bool csv = false;
    std::optional<ReceiptTime> firstTime; // of its first row with one, for the order
    std::vector<ReportGap> gaps;          // its gap file's
};

// Looks at each input before any is read: a regular file (a pipe, a device
// or a folder refused at once), its kind, its first time of receipt and its
// gap file; then orders them by their first times. False, with a Polish
// reason, for the first that cannot be used.
bool OpenReportInputs(const std::vector<std::string>& names, std::vector<ReportInputFile>& files,
                      std::string& problem);

// The period's rows only (UTC ms); rows without a time go with the row before.
struct ReportTimeSpan {
    std::optional<std::int64_t> fromMs, toMs;
};

// Streams each file in turn into `scan`, naming each in `sources` (its size
// and SHA-256) and saying overlaps in `notes`. False, with a Polish reason,
// when a file cannot be read or holds no reading in its first kMostBytesBeforeReading.
constexpr std::uint64_t kMostBytesBeforeReading = 4u << 20;
bool StreamReportInputs(const std::vector<ReportInputFile>& files, const ReportTimeSpan& period,
                        ReportScan& scan, std::vector<ReportSource>& sources,
                        std::vector<std::string>& notes, std::string& problem);

} // namespace dazod8o
