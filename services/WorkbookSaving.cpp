/*
 * Writes one workbook at a time on a worker thread while the GUI thread watches it with a timer.
 * StartWorkbook fills the single job and starts both; Poll then moves the gauge until the worker
 * sets its finished flag, and Finish joins the thread and reports. The worker holds a plain
 * pointer into the job, so the job may be deleted only after its thread is joined.
 */
#include "services/WorkbookSaving.h"

#include "base/FileReplace.h"
#include "chart/ChartState.h"
#include "services/Choosers.h"
#include "services/ControlRegistry.h"

#include <memory>
#include <thread>
#include <wx/gauge.h>
#include <wx/timer.h>
#include <wx/weakref.h>
#include <wx/window.h>

namespace dazod8o {

namespace {

// written and systemError need no lock: the worker sets them before its release store to finished,
// and Finish reads them after the acquire load and the join. A window destroyed meanwhile turns
// closeAfter into null.
struct Job {
    WorkbookRows rows;
    WorkbookProgress progress;
    std::atomic<bool> finished{false};
    bool written = false;
    int systemError = 0;
    WorkbookDone done;
    std::thread thread;
    wxWeakRef<wxWindow> closeAfter;
};

std::unique_ptr<Job> job;

void Poll();

// One timer for every workbook, never deleted: the job it ends is deleted
// from its handler, which must not delete the timer itself.
wxTimer& PollTimer() {
    static wxTimer* timer = [] {
        auto* made = new wxTimer;
        made->Bind(wxEVT_TIMER, [](wxTimerEvent&) { Poll(); });
        return made;
    }();
    return *timer;
}

constexpr int kPollMs = 100;

void ShowProgress(const Job& current) {
    if (!gauge)
        return;
    const std::size_t total = current.rows.Size();
    // Packing the file at the end takes about a tenth of the time.
    int percent = 95;
    // 500 of 1000 rows gives 45 percent; a table without rows, or the closing phase, shows 95.
    if (!current.progress.closing.load() && total > 0)
        percent =
            static_cast<int>(90.0 * double(current.progress.rowsWritten.load()) / double(total));
    gauge->SetValue(gauge->GetRange() * percent / 100);
}

void Finish() {
    // The job is emptied before the callback runs, so done may start the next workbook, and the
    // timer is stopped first so that the new start is not undone here.
    std::unique_ptr<Job> ended = std::move(job);
    PollTimer().Stop();
    ended->thread.join();
    if (gauge)
        gauge->SetValue(0);
    if (ended->done)
        ended->done(ended->written, ended->systemError);
    if (ended->written && ended->closeAfter)
        ended->closeAfter->Close();
}

void Poll() {
    if (!job)
        return;
    if (job->finished.load(std::memory_order_acquire))
        Finish();
    else
        ShowProgress(*job);
}

} // namespace

bool StartWorkbook(const wxString& path, WorkbookRows&& rows, WorkbookDone done) {
    if (job)
        return false;
    job = std::make_unique<Job>();
    Job* current = job.get();
    current->rows = std::move(rows);
    current->done = std::move(done);
    WorkbookLayout layout;
    for (int n = 0; n < kSensors; ++n)
        layout.colours[n] = sensorColours[n];
    const std::filesystem::path file = FileSystemPath(path);
    current->thread = std::thread([current, file, layout] {
        std::string libraryError; // the system's code says more to the user
        current->written = ReplaceFileBy(file, [&](const std::filesystem::path& partial) {
            return WriteWorkbook(partial, current->rows, layout, &current->progress, libraryError);
        });
        current->systemError = current->written ? 0 : LastReplaceError();
        current->finished.store(true, std::memory_order_release);
    });
    PollTimer().Start(kPollMs);
    return true;
}

bool WorkbookBeingWritten() {
    return job != nullptr;
}

void CloseWhenWorkbookWritten(wxWindow* frame) {
    if (job)
        job->closeAfter = frame;
}

void AbandonWorkbook() {
    if (!job)
        return;
    // With the timer stopped Finish is not reached, so done is not called.
    job->progress.stop.store(true);
    PollTimer().Stop();
    job->thread.join();
    job.reset();
}

} // namespace dazod8o
