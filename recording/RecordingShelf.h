// The recordings' folder at start-up: recordings whose program died are
// found (their locks taken, so no other program offers them too), and old
// recordings are removed so the folder never fills the disk.
#pragma once

#include "recording/DurableFiles.h"
#include "store/ReceiptTimes.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace dazod8o {

// A recording left behind by a program that no longer runs.
struct AbandonedRecording {
    std::filesystem::path recording; // "X.txt"
    std::size_t readings = 0;        // complete rows it holds
    std::unique_ptr<FileLock> lock;  // held while it is being offered
};

// Newest first. Locks whose recording holds no reading are removed.
std::vector<AbandonedRecording> FindAbandonedRecordings(const std::filesystem::path& folder);
// Offered and answered: it stays where it is but is not offered again.
void ForgetAbandoned(AbandonedRecording& abandoned);

// Complete rows in a measurement file, as the load tool would read them.
std::size_t CountRecordedReadings(const std::filesystem::path& path);

// The times of receipt kept beside a measurement file ("X.czasy" beside
// "X.txt"), one line per row, for its first `rows` rows; lines that do not
// read leave their row without a time. False when there is no such file.
bool ReadTimesBeside(const std::filesystem::path& file, std::size_t rows, ReceiptTimes& times);

// A recording as the clean-up sees it.
struct StoredRecording {
    std::string stem;
    std::int64_t modified = 0; // seconds since 1970
    std::uint64_t bytes = 0;   // its files together
    bool inUse = false;        // it has a lock: written now, or being offered
};

struct RetentionLimits {
    std::int64_t maxAgeSeconds = 30LL * 24 * 3600;
    std::uint64_t maxBytes = 2ULL << 30;
};

// The stems to remove: those older than the age limit, then the oldest until
// the rest fit the size limit. One in use is never removed (and still counts
// towards the size).
std::vector<std::string> RecordingsToRemove(std::vector<StoredRecording> recordings,
                                            std::int64_t now, const RetentionLimits& limits);

// Lists the folder's recordings (only names the recorder gives) and removes
// what the limits say; returns the stems removed.
std::vector<std::string> ApplyRetention(const std::filesystem::path& folder, std::int64_t now,
                                        const RetentionLimits& limits = {});

} // namespace dazod8o
