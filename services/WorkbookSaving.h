// A workbook written on a thread of its own: writing a million rows takes the
// library many seconds, and the window keeps measuring meanwhile. The gauge
// shows how far it is.
#pragma once

#include "store/Workbook.h"

#include <functional>
#include <memory>
#include <wx/string.h>
#include <wx/timer.h>

class wxWindow;

class wxGauge;

namespace dazod8o {

// Called on the GUI thread with whether the workbook was written and, when
// not, the system's error code (0 when the system gave none).
using WorkbookDone = std::function<void(bool written, int systemError)>;

class WorkbookSaving {
public:
    WorkbookSaving();
    // Abandons a workbook still being written.
    ~WorkbookSaving();
    WorkbookSaving(const WorkbookSaving&) = delete;
    WorkbookSaving& operator=(const WorkbookSaving&) = delete;

    // Writes `rows` to `path` (replaced safely), its sensors called by
    // `names`, and then calls `done`. One workbook at a time: false, with
    // nothing started, while another is being written.
    bool Start(const wxString& path, WorkbookRows&& rows, WorkbookDone done,
               const SensorNames& names = {});
    bool BeingWritten() const { return job_ != nullptr; }
    // Closes `frame` once the workbook being written is on disk (and not when
    // it failed: the user then still has the table).
    void CloseWhenWritten(wxWindow* frame);
    // Stops the writing at once and waits for its thread: the end of the
    // program that cannot wait. The file keeps its old content.
    void Abandon();

    // Where the writing's progress shows.
    void ShowProgressOn(wxGauge* gauge) { gauge_ = gauge; }

private:
    struct Job;

    void Poll();
    void Finish();

    std::unique_ptr<Job> job_;
    // Not deleted by the job's end: that runs from the timer's own handler.
    wxTimer pollTimer_;
    wxGauge* gauge_ = nullptr;
};

} // namespace dazod8o
