/*
 * Gives default figures for every request and declines to write a report, with a Polish reason in
 * `problem`.
 */
#include "report/Report.h"

namespace dazod8o {

ReportFigures ComputeFigures(const ReportRequest&) {
    return {};
}

bool WriteReport(const ReportRequest&, const std::filesystem::path&, const ReportProgress&,
                 std::string& problem) {
    problem = "Raport nie jest jeszcze gotowy.";
    return false;
}

} // namespace dazod8o
