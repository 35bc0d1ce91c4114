/*
 * Writes a workbook on a worker thread while a timer on the window's side watches it. Both sides
 * share one Job: the worker counts rows in its atomics and sets the finished flag last, and Poll
 * moves the gauge until it sees that flag. Finish then joins the thread and reports the result,
 * whereas Abandon joins it and reports nothing.
 */
#include "services/WorkbookSaving.h"

#include "base/FileReplace.h"
#include "chart/ChartState.h"
#include "toolkit/Choosers.h"

#include <atomic>
#include <thread>
#include <wx/gauge.h>
#include <wx/weakref.h>
#include <wx/window.h>

namespace dazod8o {

struct WorkbookSaving::Job {
    WorkbookRows rows;
    WorkbookProgress progress;
    std::atomic<bool> finished{false};
    bool written = false;
    int systemError = 0;
    WorkbookDone done;
    std::thread thread;
    wxWeakRef<wxWindow> closeAfter;
};

namespace {

constexpr int kPollMs = 100;

void ShowProgress(wxGauge* gauge, const WorkbookRows& rows, const WorkbookProgress& progress) {
    if (!gauge)
        return;
    const std::size_t total = rows.Size();
    // Packing the file at the end takes about a tenth of the time.
    int percent = 95;
    // Rows fill the first 90 percent: 500000 of 1000000 give 45, which is 90 on a gauge of range
    // 200. An empty table shows 95 at once.
    if (!progress.closing.load() && total > 0)
        percent = static_cast<int>(90.0 * double(progress.rowsWritten.load()) / double(total));
    gauge->SetValue(gauge->GetRange() * percent / 100);
}

} // namespace

WorkbookSaving::WorkbookSaving() {
    pollTimer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Poll(); });
}

WorkbookSaving::~WorkbookSaving() {
    Abandon();
}

void WorkbookSaving::Finish() {
    // Taking the job out first lets the callback start another workbook, since Start refuses while
    // job_ is set.
    std::unique_ptr<Job> ended = std::move(job_);
    pollTimer_.Stop();
    ended->thread.join();
    if (gauge_)
        gauge_->SetValue(0);
    if (ended->done)
        ended->done(ended->written, ended->systemError);
    if (ended->written && ended->closeAfter)
        ended->closeAfter->Close();
}

void WorkbookSaving::Poll() {
    if (!job_)
        return;
    // Pairs with the worker's release store, so its result fields are complete when Finish reads
    // them.
    if (job_->finished.load(std::memory_order_acquire))
        Finish();
    else
        ShowProgress(gauge_, job_->rows, job_->progress);
}

bool WorkbookSaving::Start(const wxString& path, WorkbookRows&& rows, WorkbookDone done,
                           const SensorNames& names) {
    if (job_)
        return false;
    job_ = std::make_unique<Job>();
    Job* current = job_.get();
    current->rows = std::move(rows);
    current->done = std::move(done);
    WorkbookLayout layout;
    layout.colours = WorkbookColours();
    layout.names = names;
    const std::filesystem::path file = FileSystemPath(path);
    // The bare pointer stays valid because Finish and Abandon both join before the Job is freed;
    // the path and layout are copied because Start returns first.
    current->thread = std::thread([current, file, layout] {
        std::string libraryError; // the system's code says more to the user
        current->written = ReplaceFileBy(file, [&](const std::filesystem::path& partial) {
            return WriteWorkbook(partial, current->rows, layout, &current->progress, libraryError);
        });
        current->systemError = current->written ? 0 : LastReplaceError();
        current->finished.store(true, std::memory_order_release);
    });
    pollTimer_.Start(kPollMs);
    return true;
}

void WorkbookSaving::CloseWhenWritten(wxWindow* frame) {
    if (job_)
        job_->closeAfter = frame;
}

void WorkbookSaving::Abandon() {
    if (!job_)
        return;
    job_->progress.stop.store(true);
    pollTimer_.Stop();
    job_->thread.join();
    job_.reset();
}

} // namespace dazod8o
