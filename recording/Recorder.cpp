/*
 * Records readings in files from a thread of its own, so that the thread handing them over does
 * not wait for the disk. Take, Cleared and GapEnded queue entries under mutex_; Run moves them to
 * a backlog, lets go of the lock, and WriteWaiting works through them in order, opening a
 * recording at the first reading and ending in Flush. What could not be written is kept and tried
 * again after a pause. Used entries travel back to Take, which fills their strings anew. Finish
 * ends the thread after a last attempt.
 */
#include "recording/Recorder.h"

#include "readings/ReceiptText.h"

#include <cstdlib>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace dazod8o {

const char* const kRecordingExtension = ".txt";
const char* const kTimesExtension = ".czasy";
const char* const kLockExtension = ".lock";
const char* const kGapsExtension = ".przerwy";
// The columns follow the order in which GapLine writes them.
const char* const kGapsHeader = "od,do,oczekiwane pomiary,wierszy przed przerwą\r\n";

namespace {

fs::path WithExtension(fs::path path, const char* extension) {
    return path.replace_extension(extension);
}

} // namespace

std::string GapLine(const LinkGap& gap, std::uint64_t rowsBefore) {
    return ReceiptIsoText(gap.from) + "," + ReceiptIsoText(gap.to) + "," +
           std::to_string(gap.expected) + "," + std::to_string(rowsBefore) + "\r\n";
}

Recorder::Recorder(Options options) : options_(std::move(options)) {
    thread_ = std::thread([this] { Run(); });
}

Recorder::~Recorder() {
    Finish();
}

void Recorder::Take(const Reading& reading, std::int64_t row) {
    if (row < 0)
        return; // only what the table stores
    Entry entry;
    // spare_ is used here without the lock, so Take must be called from one thread at a time.
    // Reused entries keep the capacity of their strings.
    if (!spare_.empty()) {
        entry = std::move(spare_.back());
        spare_.pop_back();
        entry.row.clear();
        entry.time.clear();
    } else {
        entry.row.reserve(128);
    }
    if (options_.formatRow) {
        options_.formatRow(reading, entry.row);
    } else {
        for (int column = 0; column < kColumnCount; ++column) {
            if (reading.present[column])
                entry.row += reading.cells[column];
            // An absent cell still gets its semicolon, so the columns after it keep their places.
            entry.row += ';';
        }
    }
    if (options_.file.empty()) {
        entry.time = ReceiptIsoText(reading.received);
        entry.time += '\n';
    }
    entry.received = reading.received;
    entry.arrived = Clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    if (finished_)
        return;
    queue_.push_back(std::move(entry));
    if (spare_.empty())
        spare_.swap(returned_);
    ++waiting_;
    // While readings keep coming the writer looks again by itself after each
    // gathering: no wake-up (a system call) for each reading.
    if (asleep_)
        wake_.notify_one();
}

void Recorder::Cleared() {
    Entry marker;
    // The recording closes when this marker's turn comes; the next reading opens a new one, so
    // clearing twice makes no empty file.
    marker.startsNew = true;
    QueueMarker(std::move(marker));
}

void Recorder::GapEnded(const LinkGap& gap) {
    if (!options_.file.empty())
        return; // nothing is written beside the user's file
    Entry marker;
    marker.gap = gap;
    QueueMarker(std::move(marker));
}

void Recorder::QueueMarker(Entry&& marker) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (finished_)
        return;
    queue_.push_back(std::move(marker));
    wake_.notify_one();
}

void Recorder::Loaded(const MeasurementStore&) {
    Cleared();
}

void Recorder::Finish() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (finished_)
            return;
        // finished_ turns away new entries, while stopping_ ends the waits in Run.
        finished_ = true;
        stopping_ = true;
    }
    wake_.notify_one();
    // Joined without the lock, which Run needs to get to its end.
    if (thread_.joinable())
        thread_.join();
}

fs::path Recorder::Current() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return current_;
}

std::uint64_t Recorder::WaitingReadings() const {
    return waiting_.load();
}

void Recorder::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // After a failure the whole pause is waited out, even when readings arrive; only Finish
        // cuts it short.
        if (failing_)
            wake_.wait_for(lock, options_.retry, [this] { return stopping_; });
        else if (queue_.empty()) {
            // Set under the lock, so Take cannot miss it between the test of the queue and the
            // sleep.
            asleep_ = true;
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            asleep_ = false;
        }
        // Readings that come close together share a write and a sync.
        if (!stopping_ && !failing_)
            wake_.wait_for(lock, options_.gather, [this] { return stopping_; });
        // Entries left from a failed round stand in front, so the order of arrival holds.
        for (Entry& entry : queue_)
            backlog_.push_back(std::move(entry));
        queue_.clear();
        // Kept for the taking thread, up to a few seconds' worth.
        for (Entry& entry : spent_)
            if (returned_.size() < kSpareEntries)
                returned_.push_back(std::move(entry));
        spent_.clear();
        const bool stop = stopping_;
        lock.unlock();
        WriteWaiting(backlog_, spent_);
        if (stop) {
            CloseRecording();
            lock.lock();
            return;
        }
        lock.lock();
    }
}

bool Recorder::WriteWaiting(std::deque<Entry>& work, std::vector<Entry>& spent) {
    while (!work.empty()) {
        Entry& entry = work.front();
        if (entry.startsNew) {
            // What is buffered belongs to the old files, so they stay open and the marker stays in
            // front until it is written.
            if (!Flush())
                return false;
            CloseRecording();
            work.pop_front();
            continue;
        }
        if (entry.gap) {
            if (data_) {
                if (!gaps_) {
                    int error = 0;
                    gaps_ = options_.open(WithExtension(current_, kGapsExtension), error);
                    if (!gaps_) {
                        Report(true, error ? error : 1);
                        return false;
                    }
                    gapsBuffer_ = kGapsHeader;
                }
                // Rows already synced plus rows still buffered: 100 and 3 give 103 rows before the
                // gap.
                gapsBuffer_ += GapLine(*entry.gap, rows_ + buffered_);
                // Makes Flush write the line even when no reading is buffered.
                needsSync_ = true;
            }
            work.pop_front();
            continue;
        }
        // On failure the entry stays at the front for the next round.
        if (!data_ && !OpenRecording(entry.received))
            return false;
        if (buffered_ == 0)
            oldestBuffered_ = entry.arrived;
        dataBuffer_ += entry.row;
        timesBuffer_ += entry.time;
        ++buffered_;
        spent.push_back(std::move(entry));
        work.pop_front();
    }
    return Flush();
}

bool Recorder::Flush() {
    if (buffered_ == 0 && !needsSync_)
        return true;
    int error = 0;
    std::size_t written = 0;
    // What the disk took stays taken: the rest follows it, in order, later.
    bool ok = data_->Append(dataBuffer_, written, error);
    // With 200 of 500 bytes taken, the next attempt starts with the other 300, so nothing is
    // written twice.
    dataBuffer_.erase(0, written);
    needsSync_ = needsSync_ || written > 0;
    // The rows go first: the other files are not written ahead of rows that failed.
    if (ok && times_) {
        ok = times_->Append(timesBuffer_, written, error);
        timesBuffer_.erase(0, written);
    }
    if (ok && gaps_) {
        ok = gaps_->Append(gapsBuffer_, written, error);
        gapsBuffer_.erase(0, written);
    }
    ok = ok && data_->Sync(error) && (!times_ || times_->Sync(error)) &&
         (!gaps_ || gaps_->Sync(error));
    if (!ok) {
        Report(true, error);
        return false;
    }
    needsSync_ = false;
    const std::size_t readings = buffered_;
    // Readings count as recorded only here, after every open file has synced.
    buffered_ = 0;
    rows_ += readings;
    synced_ += readings;
    waiting_ -= readings;
    if (options_.synced && readings > 0)
        options_.synced(oldestBuffered_, readings);
    Report(false, 0);
    return true;
}

bool Recorder::OpenRecording(const ReceiptTime& first) {
    if (!options_.file.empty())
        return OpenUsersFile();
    std::error_code made;
    fs::create_directories(options_.folder, made);
    int error = 0;
    const std::string pid = "pid " + std::to_string(CurrentProcessId()) + "\n";
    // Another process can take the name between the check and Create; the next attempt then looks
    // for a new one.
    for (int attempt = 0; attempt < 100 && !lock_; ++attempt) {
        const fs::path path = NewRecordingPath(options_.folder, first);
        lock_ = FileLock::Create(WithExtension(path, kLockExtension), pid);
        if (!lock_)
            continue;
        data_ = options_.open(path, error);
        if (data_)
            times_ = options_.open(WithExtension(path, kTimesExtension), error);
        // A recording needs both files, so when either cannot be opened the other and the lock are
        // given up too.
        if (!data_ || !times_) {
            data_.reset();
            times_.reset();
            lock_->RemoveAndRelease();
            lock_.reset();
            Report(true, error ? error : 1);
            return false;
        }
        rows_ = 0;
        std::lock_guard<std::mutex> lock(mutex_);
        current_ = path;
        return true;
    }
    Report(true, error ? error : 1); // the folder cannot be written
    return false;
}

bool Recorder::OpenUsersFile() {
    std::error_code unknown;
    const std::uintmax_t size = fs::file_size(options_.file, unknown);
    int error = 0;
    data_ = options_.open(options_.file, error);
    if (!data_) {
        Report(true, error ? error : 1);
        return false;
    }
    // A missing file and an empty one both need the header, which goes in front of any rows
    // already waiting; a file with content gets none.
    if (unknown || size == 0)
        dataBuffer_.insert(0, options_.header);
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = options_.file;
    return true;
}

void Recorder::CloseRecording() {
    // The files close before the lock goes, so nobody finds the lock free while they are still
    // open here.
    data_.reset();
    times_.reset();
    gaps_.reset();
    gapsBuffer_.clear();
    if (lock_)
        lock_->RemoveAndRelease();
    lock_.reset();
    std::lock_guard<std::mutex> lock(mutex_);
    current_.clear();
}

void Recorder::Report(bool failing, int error) {
    if (failing == failing_)
        return; // said once; said again only when it changes
    failing_ = failing;
    if (options_.statusChanged)
        options_.statusChanged({failing, failing && IsDiskFullError(error), error});
}

fs::path NewRecordingPath(const fs::path& folder, const ReceiptTime& start) {
    const std::string stem = ReceiptFileStem(start);
    std::error_code error;
    for (int n = 1;; ++n) {
        const std::string name = n == 1 ? stem : stem + "_" + std::to_string(n);
        const fs::path path = folder / (name + kRecordingExtension);
        // The lock file counts too, as it is made before the recording itself. An error reads as
        // "not there", which ends the search and leaves the last word to Create.
        if (!fs::exists(path, error) && !fs::exists(WithExtension(path, kLockExtension), error))
            return path;
    }
}

fs::path DefaultRecordingFolder() {
#ifdef _WIN32
    if (const wchar_t* local = _wgetenv(L"LOCALAPPDATA"); local && *local)
        return fs::path(local) / L"Dazod8O" / L"nagrania";
    std::error_code error;
    return fs::temp_directory_path(error) / L"Dazod8O" / L"nagrania";
#else
    const char* data = std::getenv("XDG_DATA_HOME");
    fs::path base;
    // A relative path is ignored, as the XDG rules ask.
    if (data && *data == '/') {
        base = data;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = fs::path(home) / ".local" / "share";
    } else {
        std::error_code error;
        base = fs::temp_directory_path(error);
    }
    return base / "dazod8o" / "nagrania";
#endif
}

} // namespace dazod8o
