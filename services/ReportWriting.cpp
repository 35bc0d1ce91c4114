#include "services/ReportWriting.h"

#include "model/MeasurementModel.h"
#include "report/Report.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <wx/gauge.h>

namespace dazod8o {

struct ReportWriting::Job {
    ReportJob job;
    ReportRequest request;
    MeasurementStore rows;
    ReceiptTimes receipts;
    std::atomic<bool> stop{false};
    std::atomic<int> permille{0};
    std::atomic<bool> finished{false};
    bool written = false;
    double seconds = 0;
    std::string problem;
    ReportDone done;
    std::thread thread;
};

namespace {

constexpr int kPollMs = 100;

// On the report's thread: the files beside the rows, then the report.
bool Write(const ReportJob& job, ReportRequest& request, const std::atomic<bool>& stop,
           std::atomic<int>& permille, std::string& problem) {
    // A log or gap file that is not there, or cannot be read, leaves its
    // part of the report empty.
    std::string ignored;
    std::error_code missing;
    if (!job.alarmLog.empty() && std::filesystem::exists(job.alarmLog, missing))
        ReadAlarmLog(job.alarmLog, request.alarms, ignored);
    if (!job.gaps.empty() && std::filesystem::exists(job.gaps, missing))
        ReadGapFile(job.gaps, request.gaps, ignored);
    if (job.names)
        request.names = job.names();
    const bool written = WriteReport(
        request, job.output,
        [&](double done) {
            permille.store(static_cast<int>(done * 1000.0));
            return !stop.load();
        },
        problem);
    // Given up: nothing to tell. A report finished before the stop was
    // asked for stays written.
    if (!written && stop.load())
        problem.clear();
    return written;
}

} // namespace

ReportWriting::ReportWriting() {
    pollTimer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Poll(); });
}

ReportWriting::~ReportWriting() {
    Abandon();
}

bool ReportWriting::Start(const MeasurementModel& model, ReportJob&& job, ReportDone done) {
    if (job_)
        return false;
    auto running = std::make_unique<Job>();
    running->job = std::move(job);
    running->done = std::move(done);
    // A copy of memory, a few milliseconds for a million rows: the rows the
    // thread reads are its own, whatever the table does meanwhile.
    const ReportJob& asked = running->job;
    const std::size_t rows = std::min<std::size_t>(asked.lastRow + 1, model.Store().RowCount());
    running->rows = model.Store().CopyOfFirstRows(rows);
    running->receipts = model.Receipts();
    running->receipts.Truncate(rows);
    ReportRequest& request = running->request;
    request.rows = &running->rows;
    request.receipts = running->receipts.Any() ? &running->receipts : nullptr;
    request.firstRow = asked.firstRow;
    request.lastRow = std::min(asked.lastRow, rows == 0 ? 0 : rows - 1);
    for (int n = 0; n < kSensors; ++n)
        request.sensors[n] = ((asked.sensors >> n) & 1u) != 0;
    request.title = asked.title;
    request.checkedBy = asked.checkedBy;
    request.deviceName = asked.deviceName;
    request.deviceNumber = asked.deviceNumber;
    request.limits = asked.limits;
    request.version = asked.version;
    request.madeAt = asked.madeAt;
    Job* current = running.get();
    current->thread = std::thread([current] {
        const auto start = std::chrono::steady_clock::now();
        current->written = Write(current->job, current->request, current->stop, current->permille,
                                 current->problem);
        current->seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        current->finished.store(true, std::memory_order_release);
    });
    job_ = std::move(running);
    if (gauge_)
        gauge_->SetValue(0);
    pollTimer_.Start(kPollMs);
    return true;
}

void ReportWriting::Poll() {
    if (!job_)
        return;
    if (job_->finished.load(std::memory_order_acquire)) {
        Finish();
        return;
    }
    if (gauge_)
        gauge_->SetValue(gauge_->GetRange() * job_->permille.load() / 1000);
}

void ReportWriting::Finish() {
    std::unique_ptr<Job> ended = std::move(job_);
    pollTimer_.Stop();
    ended->thread.join();
    lastThreadSeconds_ = ended->seconds;
    if (gauge_)
        gauge_->SetValue(0);
    if (ended->done)
        ended->done(ended->written, ended->problem);
}

bool ReportWriting::Cancel() {
    if (!job_ || job_->stop.load())
        return false;
    job_->stop.store(true);
    return true;
}

void ReportWriting::Abandon() {
    if (!job_)
        return;
    job_->stop.store(true);
    pollTimer_.Stop();
    job_->thread.join();
    job_.reset();
}

} // namespace dazod8o
