// The period report from files, as dazod8o-raport makes it: a recording of
// ROWS rows (its times beside it) written to a temporary folder, then the
// command run on it as a process of its own, its wall time and peak memory
// printed (goal at 10,000,000 rows: under 2 s and 100 MB), beside the time
// the window's loader takes to read the same file into its table and the
// in-memory figures the window's own report computes.
//   report_bench [ROWS]   (default 1,000,000)
#include "report/Report.h"
#include "store/MeasurementFile.h"
#include "store/ReceiptTimes.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace dazod8o;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// A fridge's readings, one a second, as the device writes them.
void WriteRecording(const fs::path& txt, std::size_t rows) {
    std::ofstream text(txt, std::ios::binary),
        times(fs::path(txt).replace_extension(".czasy"), std::ios::binary);
    std::string piece, stamps;
    char row[200];
    const std::int64_t start = 1805842800000LL; // 2027-03-24 00:00 +01:00
    for (std::size_t i = 0; i < rows; ++i) {
        const int t = 40 + static_cast<int>(i % 37) - 18;
        const std::int64_t ms = start + static_cast<std::int64_t>(i) * 1000;
        const std::int64_t local = ms + 3600000, s = local / 1000 % 86400;
        std::snprintf(
            row, sizeof row,
            "N:%04zu;Time:%02lld:%02lld:%02lld;T1=+%d.%dC;T2=-19.%dC;T3=+20.%dC;T4=-----C;"
            "T5=-----C;T6=-----C;T7=-----C;T8=-----C;\r\n",
            i % 10000, static_cast<long long>(s / 3600), static_cast<long long>(s / 60 % 60),
            static_cast<long long>(s % 60), t / 10, t % 10, static_cast<int>(i % 10),
            static_cast<int>(i % 7));
        piece += row;
        const std::int64_t days = local / 86400000;
        // Civil date of 2027-03-24 + days (the bench stays within a year).
        static const int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        int day = 23 + static_cast<int>(days - start / 86400000), month = 2;
        while (day >= kMonthDays[month]) {
            day -= kMonthDays[month];
            month = (month + 1) % 12;
        }
        std::snprintf(row, sizeof row, "2027-%02d-%02dT%02lld:%02lld:%02lld.000+01:00\r\n",
                      month + 1, day + 1, static_cast<long long>(s / 3600),
                      static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
        stamps += row;
        if (piece.size() > (1u << 22)) {
            text << piece;
            times << stamps;
            piece.clear();
            stamps.clear();
        }
    }
    text << piece;
    times << stamps;
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t rows = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    const fs::path folder =
        fs::temp_directory_path() / ("dazod8o-report-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path txt = folder / "zapis.txt", pdf = folder / "raport.pdf";
    WriteRecording(txt, rows);
    std::error_code error;
    std::printf(
        "recording of %zu rows: %.1f MB, its times %.1f MB\n", rows,
        static_cast<double>(fs::file_size(txt, error)) / 1e6,
        static_cast<double>(fs::file_size(fs::path(txt).replace_extension(".czasy"), error)) / 1e6);

    double best = 1e9;
    long peakKb = 0;
    for (int run = 0; run < 3; ++run) {
        const Clock::time_point start = Clock::now();
        const pid_t child = fork();
        if (child == 0) {
            execl(DAZOD8O_REPORT_PROGRAM, "dazod8o-raport", txt.c_str(), "-o", pdf.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        struct rusage usage {};
        wait4(child, &status, 0, &usage);
        const double seconds = Seconds(Clock::now() - start);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "dazod8o-raport failed (%d)\n", status);
            return 1;
        }
        best = std::min(best, seconds);
        peakKb = std::max(peakKb, usage.ru_maxrss);
    }
    std::printf(
        "dazod8o-raport, %zu rows from the file to the PDF: %.3f s (best of 3, goal < 2 s), "
        "peak RSS %.1f MB (goal < 100 MB), PDF %ju bytes\n",
        rows, best, static_cast<double>(peakKb) / 1024.0,
        static_cast<std::uintmax_t>(fs::file_size(pdf, error)));

    // The window's loader over the same file: its rows kept in the table.
    Clock::time_point start = Clock::now();
    std::ifstream in(txt, std::ios::binary);
    MeasurementFileReader reader;
    reader.ExpectBytes(fs::file_size(txt, error));
    std::string piece(1u << 20, '\0');
    while (in.read(&piece[0], static_cast<std::streamsize>(piece.size())) || in.gcount() > 0)
        reader.Feed(std::string_view(piece.data(), static_cast<std::size_t>(in.gcount())));
    LoadedMeasurements loaded = reader.Finish();
    const double loadSeconds = Seconds(Clock::now() - start);
    std::printf("the window's loader, the same file into its table: %.3f s (%d rows)\n",
                loadSeconds, loaded.count);

    ReportRequest request;
    request.rows = &loaded.table;
    request.lastRow = static_cast<std::size_t>(loaded.count) - 1;
    request.limits.sensors[0].high = 50;
    start = Clock::now();
    const ReportFigures figures = ComputeFigures(request);
    std::printf("the window's report figures over the table: %.3f s (%zu rows)\n",
                Seconds(Clock::now() - start), figures.rows);
    if (std::getenv("REPORT_BENCH_KEEP"))
        std::printf("kept: %s\n", txt.c_str());
    else
        fs::remove_all(folder, error);
    return 0;
}
