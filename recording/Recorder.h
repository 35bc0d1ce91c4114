// Every reading the table stores, on disk within a second: appended to a
// recording in the measurement file format (the load tool reads it as it
// is), with the PC's time of each reading beside it, one line per row.
// Writing and syncing run on a thread of the recorder's own; Take only
// queues. A full or failing disk is reported, the readings wait in memory
// and are written, in order, once the disk takes them again.
#pragma once

#include "base/HashChain.h"
#include "pipeline/ReadingConsumer.h"
#include "readings/Reading.h"
#include "recording/DurableFiles.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace dazod8o {

// Beside recording "X.txt": "X.czasy" (times), "X.lock" (in use),
// "X.txt.lancuch" (the chain of hashes over its rows and times, as
// base/HashChain says) and, once the link's port has vanished during it,
// "X.przerwy" (the gaps).
extern const char* const kRecordingExtension;
extern const char* const kTimesExtension;
extern const char* const kLockExtension;
extern const char* const kGapsExtension;
extern const char* const kGapsHeader;

// A gap's line in "X.przerwy": from, to, readings expected meanwhile, and
// the rows of the recording before it.
std::string GapLine(const LinkGap& gap, std::uint64_t rowsBefore);

// What the recorder tells its owner, from its own thread.
struct RecorderStatus {
    bool failing = false;  // readings wait in memory for the disk
    bool diskFull = false; // ... because the disk is full
    int error = 0;         // the system's code of the last failure
};

class Recorder : public ReadingConsumer {
public:
    using Clock = std::chrono::steady_clock;
    using FileOpener = std::function<std::unique_ptr<AppendFile>(const std::filesystem::path&,
                                                                 FileOpening, int& error)>;
    struct Options {
        std::filesystem::path folder;
        // How long readings gather before a write and a sync: well within
        // the second, while a fast stream costs few syncs.
        std::chrono::milliseconds gather{100};
        // How often a failing disk is tried again.
        std::chrono::milliseconds retry{1000};
        FileOpener open = OpenAppendFile; // tests make disks fail
        // One file of the user's instead of recordings in `folder`: every
        // reading is appended to it, what it held is kept, nothing is written
        // beside it, and a new or empty file starts with `header`.
        std::filesystem::path file;
        std::string header;
        // A reading's line in that file; by default its row of the
        // measurement file.
        std::function<void(const Reading&, std::string& line)> formatRow;
        // What ends a row in `file`'s format: what the file held is ended
        // with it first when it does not already end so (or in a line end).
        std::string rowEnd = ";";
        // What a record of `file` is for its chain of hashes
        // ("<file>.lancuch"): its lines (a CSV: the header is a line of its
        // own) or its rows. A chain there already goes on, when it ends
        // where the file ends; else it begins again from the file's end.
        ChainRecords fileRecords = ChainRecords::Rows;
        std::function<void(const RecorderStatus&)> statusChanged;
        // The recording (or `file`) was found gone from its name: deleted,
        // moved away or replaced. Everything it held is now under `now`, and
        // the recording goes on there; `complete` is false when what it held
        // could not be read back.
        std::function<void(const std::filesystem::path& was, const std::filesystem::path& now,
                           bool complete)>
            moved;
        // After each sync: when the oldest reading it covered arrived.
        std::function<void(Clock::time_point oldestArrival, std::size_t readings)> synced;
    };

    explicit Recorder(Options options);
    ~Recorder() override; // Finish()

    // From one thread at a time, as the pipeline hands readings on.
    void Take(const Reading& reading, std::int64_t row) override;
    // A new recording begins with the next reading.
    void Cleared() override;
    void Loaded(const MeasurementStore& rows) override;
    // The gap goes beside the recording going on; one before the first
    // reading of a recording has nothing to be beside.
    void GapEnded(const LinkGap& gap) override;

    // Writes and syncs what is waiting (one more try on a failing disk),
    // closes the recording and removes its lock. Readings taken afterwards
    // are not recorded.
    void Finish();

    // The recording being written, empty before its first reading.
    std::filesystem::path Current() const;
    std::uint64_t SyncedReadings() const { return synced_.load(); }
    // Readings taken but not yet on disk.
    std::uint64_t WaitingReadings() const;

private:
    struct Entry {
        bool startsNew = false;     // a marker: the recording ends here
        std::optional<LinkGap> gap; // a marker: the link was gone
        std::string row;            // the ten fields, each followed by ";"
        std::string time;           // one line
        ReceiptTime received;
        Clock::time_point arrived;
    };

    void QueueMarker(Entry&& marker);
    void Run();
    // Moves entries into the current recording's buffers and writes them;
    // false when the disk refused.
    bool WriteWaiting(std::deque<Entry>& work, std::vector<Entry>& spent);
    bool OpenRecording(const ReceiptTime& first);
    // The recording's files, made new under a name nobody else has taken.
    bool CreateRecordingFiles(const ReceiptTime& first, int& error);
    bool OpenUsersFile();
    void ChainRow(const Entry& entry);
    // After the files were written anew under `now`: the chain copied, or,
    // when the copies fell short, a chain that continues the old one from
    // the end of what the new files hold.
    bool MoveChain(std::unique_ptr<AppendFile>& oldChain, const std::filesystem::path& was,
                   const std::filesystem::path& now, bool complete, std::uint64_t dataBytes,
                   std::uint64_t timesBytes, bool& made, int& error);
    // Whether each open file is still the one at its name.
    bool FilesInPlace() const;
    // Writes everything the files hold anew under a new name and goes on
    // there; false, with the old files kept, when that cannot be done now.
    bool MoveToNewRecording(int& error);
    bool Flush();
    void CloseRecording();
    void Report(bool failing, int error);

    Options options_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Entry> queue_; // guarded by mutex_
    // Entries written, handed back with their buffers so that taking a
    // reading allocates nothing: guarded by mutex_; then the taking
    // thread's own.
    std::vector<Entry> returned_;
    std::vector<Entry> spare_;
    bool stopping_ = false; // guarded by mutex_
    bool finished_ = false; // guarded by mutex_
    bool asleep_ = false;   // guarded by mutex_: the writer waits for a wake-up
    // Written by the writer thread under mutex_, which it alone may read
    // without it; others read it under mutex_.
    std::filesystem::path current_;
    std::atomic<std::uint64_t> synced_{0};
    std::atomic<std::uint64_t> waiting_{0};

    // The writer thread's own:
    std::unique_ptr<AppendFile> data_, times_, gaps_, chain_;
    std::unique_ptr<FileLock> lock_;
    std::uint64_t rows_ = 0;                            // the open recording's rows so far
    ReceiptTime start_{};                               // its first reading's
    std::string dataBuffer_, timesBuffer_, gapsBuffer_; // written but not yet taken by the disk
    std::string chainBuffer_;                           // ... and the hashes of their rows
    ChainAppender chainer_;                             // the chain's last hash
    std::size_t buffered_ = 0;                          // readings in those buffers
    Clock::time_point oldestBuffered_;
    bool needsSync_ = false;
    bool failing_ = false;
    std::deque<Entry> backlog_;
    std::vector<Entry> spent_; // written, to be handed back
    static constexpr std::size_t kSpareEntries = 256;

    std::thread thread_;
};

// The file name a recording started at `start` gets in `folder`: its local
// start time, with "_2", "_3", ... when that name, or one of the names beside
// it, is taken (by anything, a link included).
std::filesystem::path NewRecordingPath(const std::filesystem::path& folder,
                                       const ReceiptTime& start);

// The recordings' folder: $XDG_DATA_HOME/dazod8o/nagrania (by default
// ~/.local/share/...), or %LOCALAPPDATA%\Dazod8O\nagrania on Windows.
std::filesystem::path DefaultRecordingFolder();

} // namespace dazod8o
