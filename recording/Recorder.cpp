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
        if (failing_)
            wake_.wait_for(lock, options_.retry, [this] { return stopping_; });
        else if (queue_.empty()) {
            asleep_ = true;
            // While a recording is open its files are looked at now and then,
            // so that one deleted while no reading comes is noticed too.
            if (data_)
                wake_.wait_for(lock, options_.retry,
                               [this] { return stopping_ || !queue_.empty(); });
            else
                wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            asleep_ = false;
        }
        // Readings that come close together share a write and a sync.
        if (!stopping_ && !failing_)
            wake_.wait_for(lock, options_.gather, [this] { return stopping_; });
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
                    gaps_ = options_.open(WithExtension(current_, kGapsExtension), FileOpening::New,
                                          error);
                    // A name beside the recording taken by someone else: the
                    // recording moves to names that are all its own.
                    if (!gaps_ && error == NameTakenError() && MoveToNewRecording(error))
                        gaps_ = options_.open(WithExtension(current_, kGapsExtension),
                                              FileOpening::New, error);
                    if (!gaps_) {
                        Report(true, error ? error : 1);
                        return false;
                    }
                    gapsBuffer_ = kGapsHeader;
                }
                gapsBuffer_ += GapLine(*entry.gap, rows_ + buffered_);
                needsSync_ = true;
            }
            work.pop_front();
            continue;
        }
        if (!data_ && !OpenRecording(entry.received))
            return false;
        if (buffered_ == 0)
            oldestBuffered_ = entry.arrived;
        dataBuffer_ += entry.row;
        timesBuffer_ += entry.time;
        ChainRow(entry);
        ++buffered_;
        spent.push_back(std::move(entry));
        work.pop_front();
    }
    return Flush();
}

bool Recorder::Flush() {
    int error = 0;
    if (data_ && !FilesInPlace() && !MoveToNewRecording(error)) {
        Report(true, error ? error : 1);
        return false;
    }
    if (buffered_ == 0 && !needsSync_)
        return true;
    std::size_t written = 0;
    // What the disk took stays taken: the rest follows it, in order, later.
    bool ok = data_->Append(dataBuffer_, written, error);
    dataBuffer_.erase(0, written);
    needsSync_ = needsSync_ || written > 0;
    if (ok && times_) {
        ok = times_->Append(timesBuffer_, written, error);
        timesBuffer_.erase(0, written);
    }
    if (ok && gaps_) {
        ok = gaps_->Append(gapsBuffer_, written, error);
        gapsBuffer_.erase(0, written);
    }
    // The hashes last: a crash between leaves rows without their hashes
    // (said as such), never hashes of rows that are not there.
    if (ok && chain_) {
        ok = chain_->Append(chainBuffer_, written, error);
        chainBuffer_.erase(0, written);
    }
    ok = ok && data_->Sync(error) && (!times_ || times_->Sync(error)) &&
         (!gaps_ || gaps_->Sync(error)) && (!chain_ || chain_->Sync(error));
    if (!ok) {
        Report(true, error);
        return false;
    }
    needsSync_ = false;
    const std::size_t readings = buffered_;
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
    int error = 0;
    if (!CreateRecordingFiles(first, error)) {
        Report(true, error ? error : 1); // the folder cannot be written
        return false;
    }
    rows_ = 0;
    chainBuffer_.clear();
    chainer_.Begin(ChainRecords::RowsAndTimes, Sha256Digest{}, "", chainBuffer_);
    return true;
}

void Recorder::ChainRow(const Entry& entry) {
    if (options_.file.empty())
        chainer_.Add(entry.row, ChainRecordOfLine(entry.time), chainBuffer_);
    else if (options_.fileRecords == ChainRecords::Lines)
        chainer_.Add(ChainRecordOfLine(entry.row), chainBuffer_);
    else
        chainer_.Add(entry.row, chainBuffer_);
}

bool Recorder::CreateRecordingFiles(const ReceiptTime& first, int& error) {
    std::error_code made;
    fs::create_directories(options_.folder, made);
    const std::string pid = "pid " + std::to_string(CurrentProcessId()) + "\n";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path path = NewRecordingPath(options_.folder, first);
        std::unique_ptr<FileLock> lock = FileLock::Create(WithExtension(path, kLockExtension), pid);
        if (!lock)
            continue;
        std::unique_ptr<AppendFile> data = options_.open(path, FileOpening::New, error);
        std::unique_ptr<AppendFile> times, chain;
        if (data)
            times = options_.open(WithExtension(path, kTimesExtension), FileOpening::New, error);
        if (times)
            chain = options_.open(ChainPathOf(path), FileOpening::New, error);
        if (!data || !times || !chain) {
            std::error_code ignored;
            if (data)
                fs::remove(path, ignored); // made here a moment ago
            if (times)
                fs::remove(WithExtension(path, kTimesExtension), ignored);
            lock->RemoveAndRelease();
            if (error == NameTakenError())
                continue; // taken meanwhile by someone else
            return false;
        }
        data_ = std::move(data);
        times_ = std::move(times);
        chain_ = std::move(chain);
        lock_ = std::move(lock);
        start_ = first;
        std::lock_guard<std::mutex> guard(mutex_);
        current_ = path;
        return true;
    }
    return false;
}

bool Recorder::OpenUsersFile() {
    std::error_code unknown;
    const std::uintmax_t size = fs::file_size(options_.file, unknown);
    int error = 0;
    data_ = options_.open(options_.file, FileOpening::Existing, error);
    if (!data_) {
        Report(true, error ? error : 1);
        return false;
    }
    const bool lines = options_.fileRecords == ChainRecords::Lines;
    std::string first; // what goes before the first row
    std::uint64_t firstRecord = 0;
    if (unknown || size == 0) {
        first = options_.header;
        firstRecord = lines ? 0 : first.size(); // a CSV's header is its first record
    } else {
        if (!options_.rowEnd.empty()) {
            // What the file held ends its last row before the first one added.
            char last = 0;
            std::size_t got = 0;
            if (data_->ReadAt(size - 1, &last, 1, got, error) && got == 1 && last != '\n' &&
                last != options_.rowEnd.back())
                first = options_.rowEnd;
        }
        firstRecord = size + first.size();
    }
    std::string chainStart;
    const ChainAppender::Resumption resumed =
        chainer_.Resume(options_.file, options_.fileRecords, firstRecord, 0, chainStart);
    if (resumed.ok)
        chain_ = options_.open(ChainPathOf(options_.file), FileOpening::Existing, error);
    if (!chain_) {
        data_.reset(); // both tried again later
        Report(true, !resumed.ok ? resumed.error : error ? error : 1);
        return false;
    }
    dataBuffer_.insert(0, first);
    chainBuffer_.insert(0, chainStart);
    if (lines && firstRecord == 0 && !first.empty())
        chainer_.Add(ChainRecordOfLine(first), chainBuffer_);
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = options_.file;
    return true;
}

bool Recorder::FilesInPlace() const {
    // A user's file stays where it is when only its chain went: the chain is
    // begun again beside it at the next start.
    return data_->IsAt(current_) &&
           (!times_ || times_->IsAt(WithExtension(current_, kTimesExtension))) &&
           (!gaps_ || gaps_->IsAt(WithExtension(current_, kGapsExtension))) &&
           (!chain_ || !options_.file.empty() || chain_->IsAt(ChainPathOf(current_)));
}

namespace {

// Appends what `from` holds to `to`, counting the bytes into `copied`.
// `complete` turns false when `from` cannot be read back; false only when
// `to` refuses.
bool CopyInto(AppendFile& from, AppendFile& to, bool& complete, std::uint64_t& copied, int& error) {
    std::string chunk(std::size_t{1} << 20, '\0');
    for (std::uint64_t offset = 0;;) {
        std::size_t got = 0;
        int readError = 0;
        if (!from.ReadAt(offset, chunk.data(), chunk.size(), got, readError)) {
            complete = false;
            return true;
        }
        if (got == 0)
            return true;
        std::size_t written = 0;
        const bool appended = to.Append(std::string_view(chunk.data(), got), written, error);
        copied += written;
        if (!appended)
            return false;
        offset += got;
    }
}

// The user's file made again: under its own name when that is free, else
// with "_2", "_3", ... before the extension; its chain's name must be free
// too, or hold `ownChain`.
fs::path FreeNameLike(const fs::path& wanted, const AppendFile* ownChain) {
    std::error_code error;
    const auto taken = [&](const fs::path& path) {
        const fs::path chain = ChainPathOf(path);
        return fs::exists(fs::symlink_status(path, error)) ||
               (fs::exists(fs::symlink_status(chain, error)) &&
                !(ownChain && ownChain->IsAt(chain)));
    };
    fs::path path = wanted;
    for (int n = 2; taken(path); ++n) {
        path = wanted;
        path.replace_filename(wanted.stem().native() + fs::path("_" + std::to_string(n)).native() +
                              wanted.extension().native());
    }
    return path;
}

} // namespace

bool Recorder::MoveToNewRecording(int& error) {
    const fs::path was = current_;
    std::unique_ptr<AppendFile> oldData = std::move(data_);
    std::unique_ptr<AppendFile> oldTimes = std::move(times_);
    std::unique_ptr<AppendFile> oldGaps = std::move(gaps_);
    std::unique_ptr<AppendFile> oldChain = std::move(chain_);
    std::unique_ptr<FileLock> oldLock = std::move(lock_);
    const std::string chainWaiting = chainBuffer_;
    const ChainAppender chainerWas = chainer_;

    bool ok;
    bool chainMade = false; // a chain file made here, to be removed if the move fails
    if (options_.file.empty()) {
        ok = CreateRecordingFiles(start_, error);
        chainMade = ok;
    } else {
        const fs::path path = FreeNameLike(options_.file, oldChain.get());
        data_ = options_.open(path, FileOpening::New, error);
        ok = data_ != nullptr;
        if (ok) {
            std::lock_guard<std::mutex> guard(mutex_);
            current_ = path;
        }
    }
    const fs::path now = current_;
    bool complete = true;
    if (ok && oldGaps) {
        gaps_ = options_.open(WithExtension(now, kGapsExtension), FileOpening::New, error);
        ok = gaps_ != nullptr;
    }
    std::uint64_t dataBytes = 0, timesBytes = 0, gapsBytes = 0;
    ok = ok && CopyInto(*oldData, *data_, complete, dataBytes, error) &&
         (!oldTimes || CopyInto(*oldTimes, *times_, complete, timesBytes, error)) &&
         (!oldGaps || CopyInto(*oldGaps, *gaps_, complete, gapsBytes, error));
    std::size_t written = 0;
    if (ok && !complete && !options_.file.empty()) {
        ok = data_->Append(options_.header, written, error);
        dataBytes += written;
    }
    ok = ok && MoveChain(oldChain, was, now, complete, dataBytes, timesBytes, chainMade, error);
    ok = ok && data_->Sync(error) && (!times_ || times_->Sync(error)) &&
         (!gaps_ || gaps_->Sync(error)) && chain_->Sync(error);
    if (!ok) {
        // The old files still hold everything: the move is tried again later.
        std::error_code ignored;
        if (data_) {
            fs::remove(now, ignored);
            if (times_)
                fs::remove(WithExtension(now, kTimesExtension), ignored);
            if (gaps_)
                fs::remove(WithExtension(now, kGapsExtension), ignored);
        }
        if (chainMade) {
            chain_.reset();
            fs::remove(ChainPathOf(now), ignored);
        }
        if (lock_)
            lock_->RemoveAndRelease();
        data_ = std::move(oldData);
        times_ = std::move(oldTimes);
        gaps_ = std::move(oldGaps);
        if (oldChain) // else it is chain_ still, kept where it was
            chain_ = std::move(oldChain);
        chainBuffer_ = chainWaiting;
        chainer_ = chainerWas;
        lock_ = std::move(oldLock);
        std::lock_guard<std::mutex> guard(mutex_);
        current_ = was;
        return false;
    }
    // Of the old names, those still holding the recorder's own files go; a
    // file someone else put there stays.
    if (options_.file.empty()) {
        std::error_code ignored;
        if (oldData->IsAt(was))
            fs::remove(was, ignored);
        if (oldTimes && oldTimes->IsAt(WithExtension(was, kTimesExtension)))
            fs::remove(WithExtension(was, kTimesExtension), ignored);
        if (oldGaps && oldGaps->IsAt(WithExtension(was, kGapsExtension)))
            fs::remove(WithExtension(was, kGapsExtension), ignored);
        if (oldChain && oldChain->IsAt(ChainPathOf(was)))
            fs::remove(ChainPathOf(was), ignored);
        if (oldLock && oldLock->Path() != lock_->Path())
            oldLock->RemoveAndRelease();
    }
    if (options_.moved)
        options_.moved(was, now, complete);
    return true;
}

bool Recorder::MoveChain(std::unique_ptr<AppendFile>& oldChain, const fs::path& was,
                         const fs::path& now, bool complete, std::uint64_t dataBytes,
                         std::uint64_t timesBytes, bool& made, int& error) {
    const fs::path path = ChainPathOf(now);
    std::error_code ignored;
    if (!chain_) { // the user's file: its chain's name may still hold the old chain
        if (complete && oldChain && oldChain->IsAt(path)) {
            chain_ = std::move(oldChain); // every byte it chains is there again
            return true;
        }
        if (oldChain && oldChain->IsAt(path))
            fs::remove(path, ignored); // of bytes that could not be copied
        chain_ = options_.open(path, FileOpening::New, error);
        if (!chain_)
            return false;
        made = true;
    }
    if (complete && oldChain) {
        bool copied = true;
        std::uint64_t bytes = 0;
        if (!CopyInto(*oldChain, *chain_, copied, bytes, error))
            return false;
        if (copied)
            return true; // what waits in chainBuffer_ follows, as the rows do
        chain_.reset();
        fs::remove(path, ignored);
        chain_ = options_.open(path, FileOpening::New, error);
        if (!chain_)
            return false;
    }
    // The new files hold what could be copied and what waits to be written:
    // none of it hashed now; the chain goes on from the old one's last hash
    // after it, and its header names the file it continues.
    chainBuffer_.clear();
    const Sha256Digest last = chainer_.Last();
    chainer_.Begin(chainer_.Records(), last, was.filename().u8string(), chainBuffer_);
    chainer_.From(dataBytes + dataBuffer_.size(), timesBytes + timesBuffer_.size(), chainBuffer_);
    return true;
}

void Recorder::CloseRecording() {
    data_.reset();
    times_.reset();
    gaps_.reset();
    chain_.reset();
    gapsBuffer_.clear();
    chainBuffer_.clear();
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
        bool taken = false;
        for (const char* extension :
             {kRecordingExtension, kLockExtension, kTimesExtension, kGapsExtension})
            taken = taken || fs::exists(fs::symlink_status(WithExtension(path, extension), error));
        taken = taken || fs::exists(fs::symlink_status(ChainPathOf(path), error));
        if (!taken)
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
