// A PDF report written on a thread of its own: the window keeps measuring and
// repainting meanwhile, and the gauge shows how far it is. The thread works
// on a copy of the period's rows, taken at the start, so the table may keep
// growing under it.
#pragma once

#include "alarms/AlarmSettings.h"
#include "readings/Reading.h"
#include "readings/SensorNames.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <wx/timer.h>

class wxGauge;

namespace dazod8o {

class MeasurementModel;

// What the report is of, as the window fills it: rows firstRow..lastRow of
// the table (copied for the thread when it starts), and the files the thread
// reads before writing, so the window never waits for them: the alarm log and
// the recording's gaps (empty paths: none).
struct ReportJob {
    std::size_t firstRow = 0, lastRow = 0;
    std::uint32_t sensors = 0xFF; // bit n: sensor n + 1
    std::string title, checkedBy;
    std::string deviceName, deviceNumber; // empty when not known
    AlarmSettings limits;
    std::string version;
    ReceiptTime madeAt;
    SensorNames names;
    std::filesystem::path alarmLog, gaps;
    std::filesystem::path settings; // its [Kalibracja] names each sensor's calibration
    std::filesystem::path trail;    // the audit trail, whose events of the period are listed
    std::optional<std::int64_t> askedFromMs, askedToMs; // the period asked for, UTC ms
    std::filesystem::path output;
};

// Called on the window thread: written or not, and why not (Polish; empty
// when the user gave it up).
using ReportDone = std::function<void(bool written, const std::string& problem)>;

class ReportWriting {
public:
    ReportWriting();
    // Gives up a report still being written.
    ~ReportWriting();
    ReportWriting(const ReportWriting&) = delete;
    ReportWriting& operator=(const ReportWriting&) = delete;

    // Copies rows 0 .. job.lastRow of `model` and their times of receipt
    // (at the window's next turn, into room the thread made first), then
    // writes the report on the thread and calls `done`; a table that has
    // lost those rows meanwhile ends it as failed. `model` outlives this.
    // One report at a time: false, with nothing started, while one runs.
    bool Start(const MeasurementModel& model, ReportJob&& job, ReportDone done);
    bool Running() const { return job_ != nullptr; }
    // Asks the thread to give up; `done` is called with no problem once it
    // has. False when no report runs.
    bool Cancel();
    // Stops at once and waits for the thread, calling nothing: the window's
    // end. The file is not written.
    void Abandon();

    void ShowProgressOn(wxGauge* gauge) { gauge_ = gauge; }
    // How long the last report's thread ran, in seconds (for the benchmark).
    double LastThreadSeconds() const { return lastThreadSeconds_; }
    // The ID of the last report written (empty before one), for the audit trail.
    const std::string& LastReportId() const { return lastId_; }

private:
    struct Job;

    void TakeRows();
    void Poll();
    void Finish();

    std::unique_ptr<Job> job_;
    wxTimer pollTimer_;
    wxGauge* gauge_ = nullptr;
    double lastThreadSeconds_ = 0;
    std::string lastId_;
};

} // namespace dazod8o
