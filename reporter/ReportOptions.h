// The report command's arguments, read without touching any file.
#pragma once

#include "readings/Reading.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dazod8o {

// A time given with --od or --do: a wall-clock time, with its offset from
// UTC when one was written ("2027-10-31 02:30+01:00"), else of this PC's zone.
struct ReportTimeOption {
    std::int64_t localMs = 0;
    std::optional<int> offsetMinutes;
};

struct ReportOptions {
    std::vector<std::string> inputs;
    std::string output;
    // None: from the first row, to the last.
    std::optional<ReportTimeOption> from, to;
    bool last24Hours = false;
    std::string title, checkedBy, preparedBy, device;
    std::array<bool, kSensors> sensors{true, true, true, true, true, true, true, true};
    std::string settings, alarmLog, fontFolder;
};

enum class ReportCommand { Run, Help, Version, Bad };

// The exit codes: bad arguments, an input missing or unreadable (or holding
// nothing of the period), the report not written.
constexpr int kReportExitBadArguments = 2;
constexpr int kReportExitInput = 3;
constexpr int kReportExitOutput = 4;

// Reads the arguments after the program's name; for Bad, `problem` says why
// in Polish. "--do" with a date alone means to the end of that day.
ReportCommand ParseReportArguments(const std::vector<std::string>& arguments,
                                   ReportOptions& options, std::string& problem);

std::string ReportHelpText();

// Makes the report the options ask for; messages go to `say` (Polish, one
// line each). Returns the exit code.
int RunReport(const ReportOptions& options, const std::function<void(const std::string&)>& say);

} // namespace dazod8o
