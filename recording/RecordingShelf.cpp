/*
 * Works on the recordings folder as files alone, matching them by the name pattern the recorder
 * gives, so a file of another name is neither offered nor deleted. A leftover lock file leads to
 * an abandoned recording: if its lock can be taken, the complete rows are counted and the lock
 * travels with the result until ForgetAbandoned gives it up. Retention groups the files beside
 * each recording under one stem, lets a pure function choose stems by age and total size, then
 * deletes their files. While a lock file exists its recording is spared, so an unanswered offer
 * cannot lose its data.
 */
#include "recording/RecordingShelf.h"

#include "readings/ReceiptText.h"
#include "recording/Recorder.h"
#include "store/MeasurementFile.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <system_error>

namespace fs = std::filesystem;

namespace dazod8o {

namespace {

// "2026-12-15_18-05-32", or with "_2", "_3", ...: the names the recorder gives.
bool IsRecordingStem(const std::string& stem) {
    static const char pattern[] = "dddd-dd-dd_dd-dd-dd";
    // The array's size includes the terminating null, so the fixed part is 19 characters; each 'd'
    // stands for a digit and the rest must match exactly.
    if (stem.size() < sizeof pattern - 1)
        return false;
    for (std::size_t i = 0; i + 1 < sizeof pattern; ++i) {
        const bool digit = stem[i] >= '0' && stem[i] <= '9';
        if (pattern[i] == 'd' ? !digit : stem[i] != pattern[i])
            return false;
    }
    const std::string rest = stem.substr(sizeof pattern - 1);
    if (rest.empty())
        return true;
    // A lone "_" is refused: at least one digit must follow it.
    return rest.size() >= 2 && rest[0] == '_' &&
           rest.find_first_not_of("0123456789", 1) == std::string::npos;
}

std::int64_t SecondsOf(fs::file_time_type time) {
    // The file clock's epoch is not the system clock's everywhere: measure
    // the distance from now on both.
    const auto age = fs::file_time_type::clock::now() - time;
    // A file written 90 seconds ago by its own clock becomes the system clock's now minus 90
    // seconds.
    const auto then = std::chrono::system_clock::now() -
                      std::chrono::duration_cast<std::chrono::system_clock::duration>(age);
    return std::chrono::duration_cast<std::chrono::seconds>(then.time_since_epoch()).count();
}

} // namespace

std::size_t CountRecordedReadings(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    MeasurementFileReader reader;
    std::string piece(1 << 20, '\0');
    while (in) {
        // The last read usually comes up short and puts the stream in a failed state, yet its
        // bytes still count: a 2.5 MiB file gives two full pieces and one of 524288 bytes, fed
        // before the loop ends.
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        const std::streamsize got = in.gcount();
        if (got <= 0 || !reader.Feed(std::string_view(piece.data(), static_cast<std::size_t>(got))))
            break;
    }
    return static_cast<std::size_t>(reader.Finish().count);
}

bool ReadTimesBeside(const fs::path& file, std::size_t rows, ReceiptTimes& times) {
    fs::path beside = file;
    beside.replace_extension(kTimesExtension);
    std::ifstream in(beside, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    // The row advances even when its line does not parse, so later times stay with their own rows.
    // A file that ends early leaves the remaining rows untouched.
    for (std::size_t row = 0; row < rows && std::getline(in, line); ++row) {
        ReceiptTime time;
        // Binary mode keeps the carriage return of a CRLF line end, so it is dropped before
        // parsing.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (ReadReceiptIsoText(line, time))
            times.Set(row, time);
    }
    return true;
}

std::vector<AbandonedRecording> FindAbandonedRecordings(const fs::path& folder) {
    std::vector<AbandonedRecording> found;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path lockPath = it->path();
        if (lockPath.extension() != kLockExtension || !IsRecordingStem(lockPath.stem().u8string()))
            continue;
        std::unique_ptr<FileLock> lock = FileLock::TakeExisting(lockPath);
        if (!lock)
            continue; // its program runs
        fs::path recording = lockPath;
        recording.replace_extension(kRecordingExtension);
        std::error_code missing;
        const std::size_t readings =
            fs::exists(recording, missing) ? CountRecordedReadings(recording) : 0;
        if (readings == 0) {
            // Only the lock goes; the other files stay and, no longer in use, fall under the
            // retention limits.
            lock->RemoveAndRelease(); // nothing to give back
            continue;
        }
        // The lock moves into the result, which keeps it held after this loop.
        found.push_back({recording, readings, std::move(lock)});
    }
    // Names are start times: newest first.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.recording.filename() > b.recording.filename();
    });
    return found;
}

void ForgetAbandoned(AbandonedRecording& abandoned) {
    if (abandoned.lock)
        abandoned.lock->RemoveAndRelease();
    // Emptying the pointer makes a second call harmless.
    abandoned.lock.reset();
}

std::vector<std::string> RecordingsToRemove(std::vector<StoredRecording> recordings,
                                            std::int64_t now, const RetentionLimits& limits) {
    // Oldest first, so the size limit takes the oldest; equal times fall back to the stem for a
    // repeatable order.
    std::sort(recordings.begin(), recordings.end(), [](const auto& a, const auto& b) {
        return a.modified != b.modified ? a.modified < b.modified : a.stem < b.stem;
    });
    std::uint64_t total = 0;
    for (const StoredRecording& r : recordings)
        total += r.bytes;
    std::vector<std::string> removed;
    for (const StoredRecording& r : recordings) {
        if (r.inUse)
            continue;
        // Both limits are strict: a recording exactly at the age limit stays. With a 2 GiB limit
        // and three recent 1 GiB recordings, the total of 3 removes the oldest, and the remaining
        // 2 no longer exceeds the limit. If the oldest is in use, the next one goes instead.
        if (now - r.modified > limits.maxAgeSeconds || total > limits.maxBytes) {
            removed.push_back(r.stem);
            total -= r.bytes;
        }
    }
    return removed;
}

std::vector<std::string> ApplyRetention(const fs::path& folder, std::int64_t now,
                                        const RetentionLimits& limits) {
    std::map<std::string, StoredRecording> byStem;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path& path = it->path();
        const std::string extension = path.extension().u8string();
        std::string stem = path.stem().u8string();
        // "X.txt.lancuch", the chain beside "X.txt", goes with it.
        if (extension == kChainExtension && path.stem().extension() == kRecordingExtension)
            stem = path.stem().stem().u8string();
        if (!IsRecordingStem(stem) ||
            (extension != kRecordingExtension && extension != kTimesExtension &&
             extension != kLockExtension && extension != kGapsExtension &&
             extension != kChainExtension))
            continue;
        // Files of one recording may be listed in any order; whichever comes first creates the
        // entry.
        StoredRecording& r = byStem[stem];
        r.stem = stem;
        // A lock only marks the recording; its size and time are left out.
        if (extension == kLockExtension) {
            r.inUse = true;
            continue;
        }
        std::error_code statError;
        const std::uintmax_t size = fs::file_size(path, statError);
        if (!statError)
            r.bytes += size;
        const fs::file_time_type written = fs::last_write_time(path, statError);
        // The most recently written file sets the recording's age.
        if (!statError)
            r.modified = std::max(r.modified, SecondsOf(written));
    }
    std::vector<StoredRecording> recordings;
    for (auto& entry : byStem)
        recordings.push_back(entry.second);
    std::vector<std::string> removed = RecordingsToRemove(recordings, now, limits);
    for (const std::string& stem : removed) {
        // Some of these files need not exist, so a failed deletion does not stop the others. No
        // lock is deleted here, since a stem with one is never chosen.
        std::error_code ignored;
        fs::remove(folder / (stem + kRecordingExtension), ignored);
        fs::remove(folder / (stem + kTimesExtension), ignored);
        fs::remove(folder / (stem + kGapsExtension), ignored);
        fs::remove(ChainPathOf(folder / (stem + kRecordingExtension)), ignored);
    }
    return removed;
}

} // namespace dazod8o
