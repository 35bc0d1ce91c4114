#include "services/ReportWriting.h"

#include "base/KeyFile.h"
#include "model/MeasurementModel.h"
#include "report/Report.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <wx/gauge.h>

namespace dazod8o {

// The rows reach the thread in two steps: the thread makes room for them
// (a million rows' page faults cost tens of milliseconds), then the window
// copies them in at its next turn and lets the thread go on.
struct ReportWriting::Job {
    const MeasurementModel* model = nullptr;
    ReportJob job;
    ReportRequest request;
    std::size_t rowCount = 0; // rows 0 .. lastRow
    MeasurementStore rows;
    ReceiptTimes receipts;

    std::atomic<bool> roomMade{false};
    std::mutex mutex;
    std::condition_variable rowsTaken;
    bool taken = false, gone = false; // under mutex

    std::atomic<bool> stop{false};
    std::atomic<int> permille{0};
    std::atomic<bool> finished{false};
    bool written = false;
    double seconds = 0;
    std::string problem;
    std::string id; // the report's, once written
    ReportDone done;
    std::thread thread;
};

namespace {

// While the thread waits for the rows, the window looks sooner.
constexpr int kRoomPollMs = 10;
constexpr int kPollMs = 100;

// On the report's thread: the files beside the rows, then the report.
bool Write(const ReportJob& job, ReportRequest& request, const std::atomic<bool>& stop,
           std::atomic<int>& permille, std::string& problem) {
    // A log or gap file that is not there, or cannot be read, leaves its
    // part of the report empty.
    std::string ignored;
    std::error_code missing;
    // The program's alarm log covers only rows it received itself: rows
    // loaded from a file have no times of receipt, and their alarms are not
    // known.
    ReceiptTime first;
    request.alarmLogKnown =
        !job.alarmLog.empty() && request.receipts && request.receipts->Get(request.firstRow, first);
    if (request.alarmLogKnown && std::filesystem::exists(job.alarmLog, missing))
        ReadAlarmLog(job.alarmLog, request.alarms, ignored);
    if (!job.gaps.empty() && std::filesystem::exists(job.gaps, missing))
        ReadGapFile(job.gaps, request.gaps, ignored);
    if (!job.trail.empty() && std::filesystem::exists(job.trail, missing))
        request.eventsKnown = ReadAuditTrail(job.trail, request.events, ignored);
    std::string settings;
    if (!job.settings.empty() && std::filesystem::exists(job.settings, missing) &&
        ReadReportFile(job.settings, settings, ignored)) {
        const KeyFile file(settings);
        for (int n = 0; n < kSensors; ++n)
            if (const auto value = file.Get("Kalibracja", "T" + std::to_string(n + 1)))
                request.calibration[static_cast<std::size_t>(n)] = *value;
    }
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
    running->model = &model;
    running->job = std::move(job);
    running->done = std::move(done);
    const ReportJob& asked = running->job;
    running->rowCount = asked.lastRow + 1;
    ReportRequest& request = running->request;
    request.rows = &running->rows;
    request.firstRow = asked.firstRow;
    request.lastRow = asked.lastRow;
    for (int n = 0; n < kSensors; ++n)
        request.sensors[n] = ((asked.sensors >> n) & 1u) != 0;
    request.title = asked.title;
    request.checkedBy = asked.checkedBy;
    request.deviceName = asked.deviceName;
    request.deviceNumber = asked.deviceNumber;
    request.names = asked.names;
    request.limits = asked.limits;
    request.version = asked.version;
    request.madeAt = asked.madeAt;
    request.askedFromMs = asked.askedFromMs;
    request.madeId = &running->id;
    request.askedToMs = asked.askedToMs;
    Job* current = running.get();
    current->thread = std::thread([current] {
        const auto start = std::chrono::steady_clock::now();
        current->rows.MakeRoomFor(current->rowCount);
        current->receipts.MakeRoomFor(current->rowCount);
        current->roomMade.store(true, std::memory_order_release);
        bool taken = false;
        {
            std::unique_lock<std::mutex> lock(current->mutex);
            current->rowsTaken.wait(lock, [current] {
                return current->taken || current->gone || current->stop.load();
            });
            taken = current->taken;
        }
        if (taken && !current->stop.load()) {
            current->request.receipts = current->receipts.Any() ? &current->receipts : nullptr;
            current->written = Write(current->job, current->request, current->stop,
                                     current->permille, current->problem);
        }
        current->seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        current->finished.store(true, std::memory_order_release);
    });
    job_ = std::move(running);
    if (gauge_)
        gauge_->SetValue(0);
    pollTimer_.Start(kRoomPollMs);
    return true;
}

void ReportWriting::TakeRows() {
    Job& job = *job_;
    const MeasurementModel& model = *job.model;
    const bool there = static_cast<std::size_t>(std::max(0, model.RowsInUse())) >= job.rowCount &&
                       model.RowCount() >= job.rowCount;
    if (there) {
        model.Store().CopyFirstRowsInto(job.rows);
        model.Receipts().CopyFirstRowsInto(job.receipts, job.rowCount);
    } else {
        job.problem = "Tabela zmieniła się, zanim raport mógł ją przepisać.";
    }
    {
        std::lock_guard<std::mutex> lock(job.mutex);
        job.taken = there;
        job.gone = !there;
    }
    job.rowsTaken.notify_one();
    pollTimer_.Start(kPollMs);
}

void ReportWriting::Poll() {
    if (!job_)
        return;
    if (job_->finished.load(std::memory_order_acquire)) {
        Finish();
        return;
    }
    bool waiting = false;
    if (job_->roomMade.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(job_->mutex);
        waiting = !job_->taken && !job_->gone && !job_->stop.load();
    }
    if (waiting) {
        TakeRows();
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
    lastId_ = ended->written ? ended->id : std::string();
    if (gauge_)
        gauge_->SetValue(0);
    if (ended->done)
        ended->done(ended->written, ended->problem);
}

bool ReportWriting::Cancel() {
    if (!job_ || job_->stop.load())
        return false;
    {
        std::lock_guard<std::mutex> lock(job_->mutex);
        job_->stop.store(true);
    }
    job_->rowsTaken.notify_one();
    return true;
}

void ReportWriting::Abandon() {
    if (!job_)
        return;
    Cancel();
    pollTimer_.Stop();
    job_->thread.join();
    job_.reset();
}

} // namespace dazod8o
