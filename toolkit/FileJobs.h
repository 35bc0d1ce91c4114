// Measurement files read and written on a thread of their own: a file of
// millions of rows takes seconds, and the window keeps repainting and
// measuring meanwhile. One file at a time; the gauge shows how far it is.
#pragma once

#include "chart/ChartIndex.h"
#include "store/MeasurementFile.h"
#include "store/ReceiptTimes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <wx/event.h>
#include <wx/weakref.h>
#include <wx/window.h>

class wxGauge;

namespace dazod8o {

// A measurement file as read, with the chart's index of its rows and the
// times of receipt that lie beside a recording.
struct LoadedFile {
    enum class Outcome { Read, Folder, NotRegular, OpenFailed, ReadFailed, Cancelled };
    Outcome outcome = Outcome::Read;
    int systemError = 0; // for OpenFailed and ReadFailed, 0 when the system gave none
    LoadedMeasurements rows;
    ChartIndex index;
    ReceiptTimes receipts;
};

// Reads `file` piece by piece, at most `maxRows` rows. `cancel` is looked at
// between pieces; `progress` gets each new percent of the file read.
LoadedFile ReadMeasurementFileAt(const std::filesystem::path& file, std::size_t maxRows,
                                 const std::atomic<bool>& cancel,
                                 const std::function<void(int percent)>& progress);

// The content of a file to write, a piece at a time; empty at the end. It runs
// on the writing thread: whatever it reads must be its own.
using FilePieces = std::function<std::string_view()>;

class FileJobs : public wxEvtHandler {
public:
    FileJobs();
    // A load is cancelled and a save finished, then their thread joined.
    ~FileJobs() override;

    bool Busy() const { return job_ != nullptr; }
    bool Loading() const;
    bool Saving() const;

    // Called on the window thread once the file has been read (with any
    // outcome but Cancelled: a cancelled load hands nothing over).
    using LoadDone = std::function<void(LoadedFile&& file)>;
    // False, with nothing started, while another file is being read or written.
    bool StartLoad(const std::filesystem::path& file, std::size_t maxRows, LoadDone done);
    // Stops the load at its next piece; the old table stays. False when no
    // load runs (or its cancel was asked for already).
    bool CancelLoad();

    // Called on the window thread with whether the file was written in full
    // (replaced safely) and, when not, the system's error code.
    using SaveDone = std::function<void(bool written, int systemError)>;
    // A save in three steps: `prepare` on the thread (room for a copy of the
    // rows made there, where its page faults cost the window nothing), `take`
    // on the window thread (the rows copied into that room, and the file's
    // pieces made of them; none when the rows have gone meanwhile, which ends
    // the save as failed), then the file written on the thread.
    using PrepareSave = std::function<void()>;
    using TakeRows = std::function<FilePieces()>;
    bool StartSave(const std::filesystem::path& file, PrepareSave prepare, TakeRows take,
                   SaveDone done);

    // Closes `frame` once the job has ended: after a load in any case, after
    // a save only when it was written (the user then still has the table).
    void CloseWhenDone(wxWindow* frame);
    // The end of a program that cannot wait: a load is cancelled, a save
    // finished, and nothing is handed over.
    void EndNow();

    // Where a job's progress shows.
    void ShowProgressOn(wxGauge* gauge) { gauge_ = gauge; }

private:
    struct Job;
    void Progress(std::uint64_t serial, int percent);
    void Prepared(std::uint64_t serial);
    void Ended(std::uint64_t serial);

    std::unique_ptr<Job> job_;
    std::uint64_t serial_ = 0; // tells a job's late messages from the next one's
    wxWeakRef<wxWindow> closeAfter_;
    wxGauge* gauge_ = nullptr;
};

// While a file is being read or written, says so in a box and returns true:
// what would start another file, or change the table under a load, waits.
bool SayFileStillBusy(const FileJobs& files);

} // namespace dazod8o
