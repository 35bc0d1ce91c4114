/*
 * Reads and writes measurement files on a worker thread, while the window thread starts the jobs
 * and receives their results. A load runs ReadMeasurementFileAt and then queues Ended; a save goes
 * from its first thread to Prepared on the window thread, on to a second thread that writes, and
 * then to Ended. The worker talks to the window only through CallAfter, and each message carries
 * its job's serial number so that a late one is ignored. Results in the Job are read after the
 * thread has been joined, so they need no lock; only the cancel flag is shared while it runs.
 */
#include "toolkit/FileJobs.h"

#include "base/FileReplace.h"
#include "readings/Reading.h"
#include "recording/RecordingShelf.h"
#include "toolkit/Boxes.h"

#include <cerrno>
#include <fstream>
#include <thread>
#include <vector>
#include <wx/gauge.h>

namespace dazod8o {

namespace {

constexpr std::size_t kReadPieceBytes = 1 << 20;

// Scales to the gauge's own range: with a range of 200, 33 percent sets it to 66. Without a gauge
// nothing happens.
void ShowPercent(wxGauge* gauge, int percent) {
    if (gauge)
        gauge->SetValue(gauge->GetRange() * percent / 100);
}

} // namespace

LoadedFile ReadMeasurementFileAt(const std::filesystem::path& file, std::size_t maxRows,
                                 const std::atomic<bool>& cancel,
                                 const std::function<void(int percent)>& progress) {
    LoadedFile loaded;
    // Moves out whatever has been collected so far, so the caller must look at the outcome before
    // using the rows or the index.
    const auto fail = [&loaded](LoadedFile::Outcome outcome, int error) {
        loaded.outcome = outcome;
        loaded.systemError = error;
        return std::move(loaded);
    };
    // Only a regular file is read: opening a FIFO or a device would wait for
    // a writer that may never come.
    std::error_code statError;
    // If the status cannot be read, the open below is left to fail and supply the system's error.
    const auto status = std::filesystem::status(file, statError);
    if (!statError && status.type() == std::filesystem::file_type::directory)
        return fail(LoadedFile::Outcome::Folder, EISDIR);
    if (!statError && status.type() != std::filesystem::file_type::regular)
        return fail(LoadedFile::Outcome::NotRegular, 0);
    // Cleared first, so that an old error number is not reported for this open.
    errno = 0;
    // Opened at its end so that the position gives the size; reading then starts again from 0.
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    const int openError = in ? 0 : errno;
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (size < 0)
        return fail(LoadedFile::Outcome::OpenFailed, openError);
    in.seekg(0);
    // Read in pieces: a file of any size the program wrote loads, the gauge
    // moves and a cancel is seen meanwhile.
    MeasurementFileReader reader(maxRows);
    // The chart's index is read from each row's text as it goes by, once.
    ChartIndex& index = loaded.index;
    index.Reserve(reader.ExpectBytes(static_cast<std::uint64_t>(size)));
    SensorValues values;
    // Runs for rows as the reader completes them. The cell texts are views, so the values are
    // taken from them here and not kept for later; a missing cell is read as empty text.
    reader.OnRow([&](std::size_t row, const std::array<std::string_view, 10>& cells,
                     const std::array<bool, 10>& present) {
        // Rows kept as numbers give their readings without the text.
        if (!reader.Rows().UsualValues(row, values)) {
            std::array<std::string_view, kColumnCount> read;
            for (std::size_t col = 0; col < read.size(); ++col)
                read[col] = present[col] ? cells[col] : std::string_view();
            ReadSensorValues(read, kColumnCount, values);
        }
        index.AppendRow(row, values);
    });
    std::vector<char> piece(kReadPieceBytes);
    std::streamoff done = 0;
    // Starts at -1 so that a first result of 0 percent is reported too.
    int shown = -1;
    // An empty file skips the loop, and with it the division by the size. The loop also ends early
    // when Feed returns false.
    for (bool more = true; more && done < size;) {
        if (cancel.load(std::memory_order_relaxed))
            return fail(LoadedFile::Outcome::Cancelled, 0);
        errno = 0;
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        const std::streamsize got = in.gcount();
        // No bytes before the expected size is reached means a read error or a file that has
        // become shorter. A short last piece is normal and still counts.
        if (got <= 0)
            return fail(LoadedFile::Outcome::ReadFailed, errno);
        done += got;
        more = reader.Feed(std::string_view(piece.data(), static_cast<std::size_t>(got)));
        // A percent at a time: the window is told only when the gauge moves.
        const int percent = static_cast<int>(100.0 * double(done) / double(size));
        if (percent != shown && progress)
            progress(percent);
        shown = percent;
    }
    // Catches a cancel that came during the last piece, before the work of finishing the table.
    if (cancel.load(std::memory_order_relaxed))
        return fail(LoadedFile::Outcome::Cancelled, 0);
    loaded.rows = reader.Finish();
    // A recording's times of receipt lie beside it.
    if (!loaded.rows.full && loaded.rows.fields > 0)
        ReadTimesBeside(file, static_cast<std::size_t>(loaded.rows.count), loaded.receipts);
    return loaded;
}

// One job, either a load or a save as `load` tells. It must stay alive until its thread is joined,
// because the thread works through a plain pointer to it or to its cancel flag.
struct FileJobs::Job {
    bool load = true;
    std::uint64_t serial = 0;
    std::atomic<bool> cancel{false};
    std::thread thread;
    // Filled by the thread before it says it has ended.
    LoadedFile loaded;
    bool written = false;
    int systemError = 0;
    LoadDone loadDone;
    SaveDone saveDone;
    TakeRows take;
    std::filesystem::path file;
};

FileJobs::FileJobs() = default;

FileJobs::~FileJobs() {
    EndNow();
}

bool FileJobs::Loading() const {
    return job_ && job_->load;
}

bool FileJobs::Saving() const {
    return job_ && !job_->load;
}

bool FileJobs::StartLoad(const std::filesystem::path& file, std::size_t maxRows, LoadDone done) {
    if (job_)
        return false;
    job_ = std::make_unique<Job>();
    Job* current = job_.get();
    current->serial = ++serial_;
    current->loadDone = std::move(done);
    ShowPercent(gauge_, 0);
    const std::uint64_t serial = current->serial;
    current->thread = std::thread([this, current, file, maxRows, serial] {
        current->loaded = ReadMeasurementFileAt(file, maxRows, current->cancel, [&](int percent) {
            CallAfter([this, serial, percent] { Progress(serial, percent); });
        });
        CallAfter([this, serial] { Ended(serial); });
    });
    return true;
}

// Only sets the flag. The job stays in place, and other files are refused, until the thread has
// noticed it and Ended has run.
bool FileJobs::CancelLoad() {
    if (!Loading() || job_->cancel.load())
        return false;
    job_->cancel.store(true);
    return true;
}

bool FileJobs::StartSave(const std::filesystem::path& file, PrepareSave prepare, TakeRows take,
                         SaveDone done) {
    if (job_)
        return false;
    job_ = std::make_unique<Job>();
    Job* current = job_.get();
    current->load = false;
    current->serial = ++serial_;
    current->saveDone = std::move(done);
    current->take = std::move(take);
    current->file = file;
    const std::uint64_t serial = current->serial;
    current->thread = std::thread([this, serial, prepare = std::move(prepare)] {
        if (prepare)
            prepare();
        CallAfter([this, serial] { Prepared(serial); });
    });
    return true;
}

void FileJobs::Prepared(std::uint64_t serial) {
    if (!job_ || job_->serial != serial)
        return; // ended already by EndNow
    Job* current = job_.get();
    // The first thread has to be joined before a new one is assigned to the same member, since
    // assigning over a joinable std::thread ends the program.
    current->thread.join();
    FilePieces pieces = current->take ? current->take() : FilePieces();
    // Cleared once used: EndNow takes a `take` that is still set as the sign that the rows have
    // yet to be written.
    current->take = nullptr;
    if (!pieces) {
        current->written = false;
        current->systemError = 0;
        // Ended destroys the job, so `current` must not be touched after this call.
        Ended(serial);
        return;
    }
    current->thread = std::thread([this, current, serial, pieces = std::move(pieces)] {
        current->written = ReplaceFileContent(current->file, pieces);
        current->systemError = current->written ? 0 : LastReplaceError();
        CallAfter([this, serial] { Ended(serial); });
    });
}

void FileJobs::Progress(std::uint64_t serial, int percent) {
    if (job_ && job_->serial == serial && !job_->cancel.load())
        ShowPercent(gauge_, percent);
}

void FileJobs::Ended(std::uint64_t serial) {
    if (!job_ || job_->serial != serial)
        return; // ended already by EndNow
    // The job leaves `job_` before the callbacks run, so a callback can start the next file
    // without being refused as busy.
    std::unique_ptr<Job> ended = std::move(job_);
    // A save that ended in Prepared has no running thread left to join.
    if (ended->thread.joinable())
        ended->thread.join();
    ShowPercent(gauge_, 0);
    // A cancel may arrive after the reader's last look at the flag; the finished table is then
    // dropped here.
    const bool cancelled = ended->load && ended->cancel.load();
    if (ended->load && !cancelled && ended->loadDone)
        ended->loadDone(std::move(ended->loaded));
    if (!ended->load && ended->saveDone)
        ended->saveDone(ended->written, ended->systemError);
    // A cancelled load closes the frame as well. The weak reference is empty if the window has
    // been destroyed in the meantime.
    if ((ended->load || ended->written) && closeAfter_) {
        wxWindow* frame = closeAfter_;
        closeAfter_ = nullptr;
        frame->Close();
    }
}

void FileJobs::CloseWhenDone(wxWindow* frame) {
    closeAfter_ = frame;
}

// Blocks the window thread until the worker is done. This cannot lock up, because CallAfter only
// queues a message and does not wait for the window. The cancel flag stops a load; the save
// threads do not look at it, so a write in progress runs to its end.
void FileJobs::EndNow() {
    if (!job_)
        return;
    job_->cancel.store(true);
    if (job_->thread.joinable())
        job_->thread.join();
    // A save whose rows were not taken yet is written now: what the user
    // asked to keep is on disk before the program ends.
    if (!job_->load && job_->take)
        if (FilePieces pieces = job_->take())
            ReplaceFileContent(job_->file, pieces);
    job_.reset();
    closeAfter_ = nullptr;
}

bool SayFileStillBusy(const FileJobs& files) {
    if (!files.Busy())
        return false;
    ShowBox(wxString::FromUTF8(files.Loading() ? "Plik jest jeszcze wczytywany."
                                               : "Plik jest jeszcze zapisywany."),
            wxT("Informacja"), wxOK | wxICON_INFORMATION);
    return true;
}

} // namespace dazod8o
