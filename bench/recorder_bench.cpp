// The recorder's figures: what a sync costs on this disk, what handing a
// reading to the recorder costs the GUI thread, and how long a reading waits
// from its arrival until it is synced.
//   recorder_bench [FOLDER]   (default: a folder in the system's temp folder)
#include "readings/MeasurementReply.h"
#include "recording/Recorder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace dazod8o;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Builds the reading by way of the reply parser, so it has the form of a parsed line reply. The
// number is cut to four digits to fit its field: 12345 becomes N:2345.
Reading ReadingOf(int number) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "N:%04d Time:12:00:00 T1=+21.5C T2=+21.6C T3=-0.5C T4=+21.8C T5=+21.9C "
                  "T6=+22.0C T7=+22.1C T8=+22.2C\r\n",
                  number % 10000);
    Reading reading;
    ConsumeMeasurementReplies(std::string(text), [&](const MeasurementReply& r) {
        reading = MakeReading(r, ReceiptNow());
    });
    return reading;
}

// Keeps fractions of a microsecond; callers divide by 1000 for milliseconds or by 1e6 for seconds.
double Micro(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// Needs at least one value, as it indexes from size - 1 and reads the last element. Takes a copy,
// so sorting leaves the caller's order alone.
void Print(const char* what, std::vector<double> values, const char* unit) {
    std::sort(values.begin(), values.end());
    // The index is rounded down: of 300 values, p99 is 0.99 * 299 = 296.01, so element 296, and
    // the median is element 149.
    auto at = [&](double q) { return values[static_cast<std::size_t>(q * (values.size() - 1))]; };
    std::printf("%-44s median %8.2f  p99 %8.2f  max %8.2f %s  (%zu)\n", what, at(0.5), at(0.99),
                values.back(), unit, values.size());
}

void SyncCost(const fs::path& folder) {
    int error = 0;
    auto file = OpenAppendFile(folder / "sync-cost.txt", FileOpening::Existing, error);
    if (!file) {
        std::printf("cannot write in %s\n", folder.string().c_str());
        return;
    }
    const std::string row(110, 'x');
    std::vector<double> costs;
    for (int i = 0; i < 300; ++i) {
        std::size_t written = 0;
        file->Append(row, written, error);
        // The clock starts after the append, so only the sync is timed, each time with one new row
        // to bring to disk.
        const auto start = Clock::now();
        file->Sync(error);
        costs.push_back(Micro(Clock::now() - start) / 1000);
    }
    Print("one row appended, then synced", costs, "ms");
}

// Hands over readings at a steady pace and gathers two series: what each Take costs the caller,
// and how old the oldest reading was at each sync.
void Paced(const fs::path& folder, int readings, std::chrono::microseconds period) {
    std::mutex lock;
    std::vector<double> delays;
    std::size_t syncs = 0;
    Recorder::Options options;
    options.folder = folder;
    // Adds one delay per sync, not per reading, so the series can be shorter than the number of
    // readings. It refers to locals declared before the recorder, which therefore outlive it.
    options.synced = [&](Clock::time_point oldest, std::size_t) {
        const double ms = Micro(Clock::now() - oldest) / 1000;
        std::lock_guard<std::mutex> guard(lock);
        delays.push_back(ms);
        ++syncs;
    };
    Recorder recorder(std::move(options));
    std::vector<Reading> batch;
    // Built beforehand, so that formatting and parsing stay out of the pacing loop.
    for (int n = 0; n < readings; ++n)
        batch.push_back(ReadingOf(n));
    std::vector<double> costs;
    auto next = Clock::now();
    for (int n = 0; n < readings; ++n) {
        std::this_thread::sleep_until(next);
        // Advances from the planned time, not from the current one, so a late wake-up does not
        // push back the later readings; after a delay the loop catches up without sleeping.
        next += period;
        const auto start = Clock::now();
        recorder.Take(batch[static_cast<std::size_t>(n)], n);
        costs.push_back(Micro(Clock::now() - start));
    }
    // Waits until every reading is counted as synced before finishing, so the delays come from
    // syncs made while the recorder was running normally.
    while (recorder.SyncedReadings() < static_cast<std::uint64_t>(readings))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    recorder.Finish();
    char title[96];
    std::snprintf(title, sizeof title, "%d readings, one per %lld us:", readings,
                  static_cast<long long>(period.count()));
    std::printf("%s %zu syncs\n", title, syncs);
    Print("  GUI thread: handing over one reading", costs, "us");
    std::lock_guard<std::mutex> guard(lock);
    Print("  arrival to synced (oldest of each sync)", delays, "ms");
}

// Hands over the same reading again and again without a pause, so the caller's cost is measured
// with no sleeping in between.
void Burst(const fs::path& folder, int readings) {
    Recorder::Options options;
    options.folder = folder;
    Recorder recorder(std::move(options));
    const Reading reading = ReadingOf(1);
    const auto start = Clock::now();
    for (int n = 0; n < readings; ++n)
        recorder.Take(reading, n);
    // Taken before the wait below, so it covers only the handing over: 200000 readings in 100000
    // us would be 0.5 us each. The later total runs from the same start and includes this time.
    const double perReading = Micro(Clock::now() - start) / readings;
    while (recorder.SyncedReadings() < static_cast<std::uint64_t>(readings))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double all = Micro(Clock::now() - start) / 1e6;
    recorder.Finish();
    std::printf("%d readings at once: %.2f us each on the caller, all synced after %.2f s\n",
                readings, perReading, all);
}

} // namespace

int main(int argc, char** argv) {
    const fs::path folder =
        argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "dazod8o-recorder-bench";
    fs::remove_all(folder);
    fs::create_directories(folder);
    SyncCost(folder);
    // Both paced runs last about four seconds, 2000 readings at 2 ms and 200 at 20 ms, so they
    // differ in rate, not length. Each recorder has its own subfolder and meets no files from
    // another run.
    Paced(folder / "a", 2000, std::chrono::microseconds(2000));
    Paced(folder / "b", 200, std::chrono::microseconds(20000));
    Burst(folder / "c", 200000);
    fs::remove_all(folder);
}
