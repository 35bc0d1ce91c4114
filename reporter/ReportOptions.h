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
    bool check = false; // --sprawdz: the inputs are checked, no report is made
    std::string title, checkedBy, preparedBy, device;
    std::array<bool, kSensors> sensors{true, true, true, true, true, true, true, true};
    std::string settings, alarmLog, fontFolder;
    std::string auditTrail; // --dziennik: the period's events from it
};

enum class ReportCommand { Run, Check, Help, Version, Bad };

// The exit codes: bad arguments, an input missing or unreadable (or holding
// nothing of the period), the report not written.
constexpr int kReportExitBadArguments = 2;
constexpr int kReportExitInput = 3;
constexpr int kReportExitOutput = 4;
// --sprawdz: a file changed after it was written; a file that cannot be
// checked (no chain beside it: from an older version, a report whose
// sources are not at hand).
constexpr int kReportExitChanged = 5;
constexpr int kReportExitUnverifiable = 6;

// Reads the arguments after the program's name; for Bad, `problem` says why
// in Polish. "--do" with a date alone means to the end of that day.
ReportCommand ParseReportArguments(const std::vector<std::string>& arguments,
                                   ReportOptions& options, std::string& problem);

std::string ReportHelpText();

// --sprawdz: each file's state, a line each to `say` ("PLIK: nienaruszony").
// Returns the exit code: 5 when any was changed, else 3 when any could not be
// read, else 6 when any cannot be checked, else 0.
int RunCheck(const ReportOptions& options, const std::function<void(const std::string&)>& say);

// Makes the report the options ask for; messages go to `say` (Polish, one
// line each). Returns the exit code.
int RunReport(const ReportOptions& options, const std::function<void(const std::string&)>& say);

} // namespace dazod8o
