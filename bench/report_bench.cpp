// The period report's figures: computing them and writing the whole PDF over
// a table of many rows (goal: under 2 s for 1,000,000 rows).
//   report_bench [ROWS]   (default 1,000,000)
#include "tests/ReportTestData.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

using namespace dazod8o;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
    const std::size_t rows = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    const report_data::Table table = report_data::MakeTable(rows, 628);
    ReportRequest request;
    request.rows = &table.rows;
    request.receipts = &table.receipts;
    request.lastRow = rows - 1;
    request.title = "Raport";
    request.limits.sensors[2].high = 80;
    request.gaps = {table.gap};
    request.version = DAZOD8O_VERSION;
    request.madeAt = ReceiptNow();

    auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        const Clock::time_point start = Clock::now();
        const ReportFigures figures = ComputeFigures(request);
        best = std::min(best, seconds(Clock::now() - start));
        if (figures.rows != rows)
            return 1;
    }
    std::printf("figures of %zu rows: %.3f s (best of 3)\n", rows, best);

    const fs::path pdf = fs::temp_directory_path() / "dazod8o-report-bench.pdf";
    double bestPdf = 1e9;
    for (int run = 0; run < 3; ++run) {
        std::string problem;
        const Clock::time_point start = Clock::now();
        if (!WriteReport(request, pdf, {}, problem)) {
            std::fprintf(stderr, "%s\n", problem.c_str());
            return 1;
        }
        bestPdf = std::min(bestPdf, seconds(Clock::now() - start));
    }
    std::error_code error;
    std::printf("report of %zu rows written: %.3f s (best of 3, goal < 2 s), %ju bytes\n", rows,
                bestPdf, static_cast<std::uintmax_t>(fs::file_size(pdf, error)));
    fs::remove(pdf, error);
    return 0;
}
