// The recording on disk: what a recording holds, a disk that fills up, a
// program killed at any moment, what is offered back, and the clean-up.
#include "RecordingTestSupport.h"
#include "ZoneForTest.h"
#include "base/HashChain.h"
#include "readings/ReceiptText.h"
#include "recording/Recorder.h"
#include "recording/RecordingShelf.h"
#include "store/MeasurementFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace dazod8o;
using namespace dazod8o::testing_support;
namespace fs = std::filesystem;

namespace {

struct TempFolder {
    fs::path path;
    // The process id and the counter keep apart the folders of test programs running at once and
    // of one program's tests; an old folder under a reused id is removed first. Declare a
    // TempFolder before the Recorder that writes into it, so that it is destroyed after it.
    TempFolder() {
        static int made = 0;
        path =
            fs::temp_directory_path() / ("dazod8o-recorder-" + std::to_string(CurrentProcessId()) +
                                         "-" + std::to_string(++made));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // done is asked before the deadline is looked at, so a condition that comes true during the
    // last sleep still counts.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

ReceiptTime At(std::int64_t unixMs, int offset = 60) {
    return {unixMs, offset};
}

std::string Rows(int first, int last) {
    std::string rows;
    for (int n = first; n <= last; ++n)
        rows += RecordedRow(n);
    return rows;
}

// A file that can no longer be read back once `unreadable` is set.
class UnreadableLater : public AppendFile {
public:
    UnreadableLater(std::unique_ptr<AppendFile> real, std::atomic<bool>& unreadable)
        : real_(std::move(real)), unreadable_(unreadable) {}
    bool Append(std::string_view bytes, std::size_t& written, int& error) override {
        return real_->Append(bytes, written, error);
    }
    bool Sync(int& error) override { return real_->Sync(error); }
    bool IsAt(const fs::path& path) const override { return real_->IsAt(path); }
    bool ReadAt(std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got,
                int& error) override {
        if (!unreadable_)
            return real_->ReadAt(offset, buffer, size, got, error);
        got = 0;
        error = 1;
        return false;
    }

private:
    std::unique_ptr<AppendFile> real_;
    std::atomic<bool>& unreadable_;
};

} // namespace

TEST(ReceiptText, TimesAreWrittenInTheirOwnZoneAndReadBack) {
    const struct {
        std::int64_t unixMs;
        int offset;
        const char *iso, *spreadsheet, *stem, *zone;
    } cases[] = {
        {1797354332123, 60, "2026-12-15T18:05:32.123+01:00", "2026-12-15 18:05:32.123",
         "2026-12-15_18-05-32", "+01:00"},
        {1797354332123, -300, "2026-12-15T12:05:32.123-05:00", "2026-12-15 12:05:32.123",
         "2026-12-15_12-05-32", "-05:00"},
        // Across midnight and a leap day in the zone's own calendar.
        {1709251199999, 0, "2024-02-29T23:59:59.999+00:00", "2024-02-29 23:59:59.999",
         "2024-02-29_23-59-59", "+00:00"},
        {1709251199999, 330, "2024-03-01T05:29:59.999+05:30", "2024-03-01 05:29:59.999",
         "2024-03-01_05-29-59", "+05:30"},
        {1709251199999, -570, "2024-02-29T14:29:59.999-09:30", "2024-02-29 14:29:59.999",
         "2024-02-29_14-29-59", "-09:30"},
        {0, 0, "1970-01-01T00:00:00.000+00:00", "1970-01-01 00:00:00.000", "1970-01-01_00-00-00",
         "+00:00"},
    };
    for (const auto& c : cases) {
        const ReceiptTime time = At(c.unixMs, c.offset);
        EXPECT_EQ(ReceiptIsoText(time), c.iso);
        EXPECT_EQ(ReceiptSpreadsheetText(time), c.spreadsheet);
        EXPECT_EQ(ReceiptFileStem(time), c.stem);
        EXPECT_EQ(ReceiptOffsetText(time), c.zone);
        ReceiptTime back;
        ASSERT_TRUE(ReadReceiptIsoText(c.iso, back)) << c.iso;
        EXPECT_EQ(back.unixMs, c.unixMs);
        EXPECT_EQ(back.utcOffsetMinutes, c.offset);
        // A file's "odebrano" and "strefa" give the same time back, to the
        // second in the Polish form.
        back = {};
        ASSERT_TRUE(ReadReceiptText(c.spreadsheet, c.zone, std::nullopt, back)) << c.zone;
        EXPECT_EQ(back.unixMs, c.unixMs);
        EXPECT_EQ(back.utcOffsetMinutes, c.offset);
        ASSERT_TRUE(
            ReadReceiptText(ReceiptSpreadsheetText(time, false), c.zone, std::nullopt, back));
        EXPECT_EQ(back.unixMs, c.unixMs / 1000 * 1000);
    }
    for (const char* broken : {"", "2026-12-15 18:05:32.123+01:00", "2026-13-15T18:05:32.123+01:00",
                               "2026-12-15T18:05:32.123+01", "2026-12-15T18:05:32.12x+01:00"}) {
        ReceiptTime back;
        EXPECT_FALSE(ReadReceiptIsoText(broken, back)) << broken;
    }
    for (const auto& [receipt, zone] :
         std::vector<std::pair<const char*, const char*>>{{"2026-12-15 18:05:32", "01:00"},
                                                          {"2026-12-15 18:05:32", "+1:00"},
                                                          {"2026-12-15 18:05:32", "+01:60"},
                                                          {"2026-12-15 18:05:32", "+01:00 "},
                                                          {"2026-12-15 18:05", "+01:00"},
                                                          {"2026-12-15T18:05:32", "+01:00"},
                                                          {"2026-12-15 18:05:32.12", "+01:00"},
                                                          {"", ""}}) {
        ReceiptTime back;
        EXPECT_FALSE(ReadReceiptText(receipt, zone, std::nullopt, back)) << receipt << zone;
    }
}

#ifndef _WIN32
// A file written before the zone was: its wall-clock times are resolved in
// this machine's zone, here Warsaw's around both changes of the clocks in
// 2027. The hour skipped in spring never showed; the hour repeated in autumn
// showed twice, and a row going back an hour took the later offset.
TEST(ReceiptText, TimesWithoutAZoneAreResolvedInTheMachinesZone) {
    const struct {
        const char* local;
        const char* previous; // the row before's time, or null
        const char* expected; // null: the zone's clock never showed it
    } cases[] = {
        {"2027-01-15 12:00:00.250", nullptr, "2027-01-15T12:00:00.250+01:00"},
        {"2027-07-15 12:00:00", nullptr, "2027-07-15T12:00:00.000+02:00"},
        // Spring: 02:00 became 03:00.
        {"2027-03-28 01:59:59.999", nullptr, "2027-03-28T01:59:59.999+01:00"},
        {"2027-03-28 02:00:00", nullptr, nullptr},
        {"2027-03-28 02:30:00", "2027-03-28T01:59:59.000+01:00", nullptr},
        {"2027-03-28 03:00:00", nullptr, "2027-03-28T03:00:00.000+02:00"},
        // Autumn: 03:00 became 02:00 again.
        {"2027-10-31 01:59:59", nullptr, "2027-10-31T01:59:59.000+02:00"},
        {"2027-10-31 02:30:00", nullptr, "2027-10-31T02:30:00.000+02:00"},
        {"2027-10-31 02:59:00", "2027-10-31T02:58:00.000+02:00", "2027-10-31T02:59:00.000+02:00"},
        {"2027-10-31 02:00:00", "2027-10-31T02:59:00.000+02:00", "2027-10-31T02:00:00.000+01:00"},
        {"2027-10-31 02:30:00", "2027-10-31T02:00:00.000+01:00", "2027-10-31T02:30:00.000+01:00"},
        {"2027-10-31 02:30:00", "2027-10-31T02:30:00.000+02:00", "2027-10-31T02:30:00.000+02:00"},
        {"2027-10-31 03:00:00", "2027-10-31T02:59:00.000+01:00", "2027-10-31T03:00:00.000+01:00"},
    };
    for (const char* zone : WarsawZones()) {
        SCOPED_TRACE(zone);
        ZoneForTest inZone(zone);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.local) + " after " + (c.previous ? c.previous : "-"));
            std::optional<std::int64_t> previous;
            if (c.previous) {
                ReceiptTime before;
                ASSERT_TRUE(ReadReceiptIsoText(c.previous, before));
                previous = before.unixMs;
            }
            ReceiptTime got;
            const bool read = ReadReceiptText(c.local, "", previous, got);
            ASSERT_EQ(read, c.expected != nullptr) << ReceiptIsoText(got);
            if (c.expected) {
                EXPECT_EQ(ReceiptIsoText(got), c.expected);
            }
        }
        // Both times the autumn's clock showed 02:30, earliest first.
        std::int64_t local = 0;
        ASSERT_TRUE(ReadReceiptSpreadsheetText("2027-10-31 02:30:00", local));
        ReceiptTime both[2];
        ASSERT_EQ(LocalTimeCandidates(local, both), 2);
        EXPECT_EQ(ReceiptIsoText(both[0]), "2027-10-31T02:30:00.000+02:00");
        EXPECT_EQ(ReceiptIsoText(both[1]), "2027-10-31T02:30:00.000+01:00");
        EXPECT_EQ(both[1].unixMs - both[0].unixMs, 3600000);
    }
}
#endif

TEST(Recorder, EveryStoredReadingIsOnDiskInTheFileFormatWithItsTimeBeside) {
    TempFolder folder;
    const ReceiptTime start = At(1797354332123);
    Recorder::Options options;
    options.folder = folder.path / "nagrania"; // made when needed
    Recorder recorder(std::move(options));
    for (int n = 1; n <= 5; ++n)
        recorder.Take(ReadingOf(n, At(start.unixMs + n * 1000)), n - 1);
    recorder.Take(ReadingOf(99, start), -1); // the table did not store it
    ASSERT_TRUE(WaitFor([&] { return recorder.SyncedReadings() == 5; }));

    const fs::path recording = recorder.Current();
    EXPECT_EQ(recording, folder.path / "nagrania" / "2026-12-15_18-05-33.txt");
    EXPECT_EQ(ReadAll(recording), Rows(1, 5));
    const LoadedMeasurements loaded = ParseMeasurementFileText(ReadAll(recording));
    EXPECT_EQ(loaded.count, 5); // the load tool reads it as it is
    std::string times;
    for (int n = 1; n <= 5; ++n)
        times += ReceiptIsoText(At(start.unixMs + n * 1000)) + "\n";
    EXPECT_EQ(ReadAll(fs::path(recording).replace_extension(".czasy")), times);
    ReceiptTimes read;
    ASSERT_TRUE(ReadTimesBeside(recording, 5, read));
    ReceiptTime third;
    ASSERT_TRUE(read.Get(2, third));
    EXPECT_EQ(third.unixMs, start.unixMs + 3000);

    // In use: locked, and named after this process.
    const fs::path lock = fs::path(recording).replace_extension(".lock");
    EXPECT_EQ(ReadAll(lock), "pid " + std::to_string(CurrentProcessId()) + "\n");
    EXPECT_EQ(FileLock::TakeExisting(lock), nullptr);

    // A cleared table starts a new recording; its name, if taken, gets a number.
    recorder.Cleared();
    recorder.Take(ReadingOf(6, At(start.unixMs + 1000)), 0);
    ASSERT_TRUE(WaitFor([&] { return recorder.SyncedReadings() == 6; }));
    EXPECT_EQ(recorder.Current(), folder.path / "nagrania" / "2026-12-15_18-05-33_2.txt");
    EXPECT_FALSE(fs::exists(lock)) << "the finished recording is no longer in use";
    EXPECT_EQ(ReadAll(recording), Rows(1, 5));

    recorder.Finish();
    EXPECT_EQ(ReadAll(folder.path / "nagrania" / "2026-12-15_18-05-33_2.txt"), Rows(6, 6));
    EXPECT_FALSE(fs::exists(folder.path / "nagrania" / "2026-12-15_18-05-33_2.lock"));
    recorder.Take(ReadingOf(7, start), 1); // after the end: ignored, no crash

    // The chain beside each holds its rows with their times: one byte
    // changed names its row.
    EXPECT_EQ(ChainCheckText(CheckChain(recording)), "nienaruszony");
    EXPECT_EQ(CheckChain(recording).records, 5u);
    std::string rows = ReadAll(recording);
    rows[RecordedRow(1).size() * 2 + 3] ^= 1; // "N:0003" becomes "N:0103"
    WriteAll(recording, rows);
    EXPECT_EQ(ChainCheckText(CheckChain(recording)), "zmieniony wiersz 3");
}

// A time the port was gone goes beside the recording it fell in, with the
// rows before it; the recording itself stays a measurement file.
TEST(Recorder, ALinkGapIsWrittenBesideItsRecording) {
    TempFolder folder;
    const ReceiptTime start = At(1797354332123);
    Recorder::Options options;
    options.folder = folder.path;
    Recorder recorder(std::move(options));
    const LinkGap early{At(start.unixMs - 9000), At(start.unixMs - 5000), 4};
    recorder.GapEnded(early); // before the recording's first reading: nowhere to go
    for (int n = 1; n <= 3; ++n)
        recorder.Take(ReadingOf(n, At(start.unixMs + n * 1000)), n - 1);
    const LinkGap gap{At(start.unixMs + 3500), At(start.unixMs + 63500), 60};
    recorder.GapEnded(gap);
    recorder.Take(ReadingOf(4, At(start.unixMs + 64000)), 3);
    recorder.GapEnded({At(start.unixMs + 65000), At(start.unixMs + 65500), 0});
    ASSERT_TRUE(WaitFor([&] { return recorder.SyncedReadings() == 4; }));
    const fs::path recording = recorder.Current();
    recorder.Cleared(); // the next recording has gaps of its own
    recorder.Take(ReadingOf(5, At(start.unixMs + 70000)), 0);
    recorder.Finish();

    EXPECT_EQ(ReadAll(recording), Rows(1, 4));
    EXPECT_EQ(ReadAll(fs::path(recording).replace_extension(".przerwy")),
              std::string("od,do,oczekiwane pomiary,wierszy przed przerwą\r\n") +
                  "2026-12-15T18:05:35.623+01:00,2026-12-15T18:06:35.623+01:00,60,3\r\n" +
                  "2026-12-15T18:06:37.123+01:00,2026-12-15T18:06:37.623+01:00,0,4\r\n");
    int recordings = 0, gaps = 0;
    for (const auto& entry : fs::directory_iterator(folder.path)) {
        recordings += entry.path().extension() == ".txt";
        gaps += entry.path().extension() == ".przerwy";
    }
    EXPECT_EQ(recordings, 2);
    EXPECT_EQ(gaps, 1);
}
TEST(Recorder, AFullDiskIsReportedOnceAndTheRecordingCatchesUpInOrder) {
    const struct {
        const char* name;
        bool refuseOpen;
        long long room;
    } cases[] = {
        {"full before the first row", true, -1},
        {"full inside a row", false, 150},
        {"full at once", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        ShrinkingDisk disk;
        disk.refuseOpen = c.refuseOpen;
        disk.room = c.room;
        std::mutex reportsLock;
        std::vector<RecorderStatus> reports;
        Recorder::Options options;
        options.folder = folder.path;
        options.open = disk.Opener();
        options.retry = std::chrono::milliseconds(20);
        options.statusChanged = [&](const RecorderStatus& status) {
            std::lock_guard<std::mutex> lock(reportsLock);
            reports.push_back(status);
        };
        auto reportCount = [&] {
            std::lock_guard<std::mutex> lock(reportsLock);
            return reports.size();
        };
        Recorder recorder(std::move(options));
        for (int n = 1; n <= 3; ++n)
            recorder.Take(ReadingOf(n, At(1797354332123)), n - 1);
        ASSERT_TRUE(WaitFor([&] { return reportCount() == 1; }));
        // Readings go on arriving while the disk is full; many retries fail.
        for (int n = 4; n <= 40; ++n)
            recorder.Take(ReadingOf(n, At(1797354332123)), n - 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(recorder.SyncedReadings(), 0u);
        EXPECT_EQ(recorder.WaitingReadings(), 40u);
        {
            std::lock_guard<std::mutex> lock(reportsLock);
            ASSERT_EQ(reports.size(), 1u) << "said once";
            EXPECT_TRUE(reports[0].failing);
            EXPECT_TRUE(reports[0].diskFull);
        }

        disk.refuseOpen = false;
        disk.room = -1; // space again
        ASSERT_TRUE(WaitFor([&] { return recorder.SyncedReadings() == 40; }));
        ASSERT_TRUE(WaitFor([&] { return reportCount() == 2; }));
        EXPECT_FALSE(reports[1].failing);
        const fs::path recording = recorder.Current();
        recorder.Finish();
        EXPECT_EQ(ReadAll(recording), Rows(1, 40));
        std::string lines = ReadAll(fs::path(recording).replace_extension(".czasy"));
        EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 40);
        EXPECT_EQ(ChainCheckText(CheckChain(recording)), "nienaruszony");
    }
}

// A recording deleted, moved or written over by someone else while it goes
// on: noticed even while no reading comes, written anew in full beside, said
// once, and recorded on there; a file someone else put in its place stays.
TEST(Recorder, ARecordingGoneFromItsNameIsWrittenAnewInFullAndGoesOn) {
    const std::string theirs = "N:0001;saved by the user;";
    const struct {
        const char* name;
        std::function<void(const fs::path& folder, const fs::path& recording)> act;
        const char* movedTo; // the new recording's name
        bool posixOnly;      // see below
    } cases[] = {
        {"deleted", [](const fs::path&, const fs::path& r) { fs::remove(r); },
         "2026-12-15_18-05-33_2.txt", true},
        {"its folder removed", [](const fs::path& f, const fs::path&) { fs::remove_all(f); },
         "2026-12-15_18-05-33.txt", true},
        {"moved away",
         [](const fs::path& f, const fs::path& r) { fs::rename(r, f.parent_path() / "away.txt"); },
         "2026-12-15_18-05-33_2.txt", false},
        {"saved over, as a save tool does",
         [&theirs](const fs::path& f, const fs::path& r) {
             WriteAll(f / "saving.tmp", theirs);
             fs::rename(f / "saving.tmp", r);
         },
         "2026-12-15_18-05-33_2.txt", true},
        {"its times deleted",
         [](const fs::path&, const fs::path& r) {
             fs::remove(fs::path(r).replace_extension(".czasy"));
         },
         "2026-12-15_18-05-33_2.txt", true},
        {"its chain deleted",
         [](const fs::path&, const fs::path& r) { fs::remove(ChainPathOf(r)); },
         "2026-12-15_18-05-33_2.txt", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
#ifdef _WIN32
        // On Windows a file open here cannot be replaced at all. Wine, where
        // the Windows build is tested, keeps a deleted file that is still
        // open under its name and tells nothing of the deletion; Windows
        // itself removes the name, or marks the deletion as pending, and
        // either is seen. Moving it away is seen on both.
        if (c.posixOnly)
            continue;
#endif
        TempFolder top;
        const fs::path folder = top.path / "nagrania";
        std::mutex movesLock;
        std::vector<std::pair<fs::path, fs::path>> moves;
        Recorder::Options options;
        options.folder = folder;
        options.retry = std::chrono::milliseconds(50);
        options.moved = [&](const fs::path& was, const fs::path& now, bool complete) {
            EXPECT_TRUE(complete);
            std::lock_guard<std::mutex> lock(movesLock);
            moves.emplace_back(was, now);
        };
        auto moveCount = [&] {
            std::lock_guard<std::mutex> lock(movesLock);
            return moves.size();
        };
        Recorder recorder(std::move(options));
        const ReceiptTime start = At(1797354332123);
        for (int n = 1; n <= 3; ++n)
            recorder.Take(ReadingOf(n, At(start.unixMs + n * 1000)), n - 1);
        const LinkGap gap{At(start.unixMs + 3500), At(start.unixMs + 63500), 60};
        recorder.GapEnded(gap);
        recorder.Take(ReadingOf(4, At(start.unixMs + 64000)), 3);
        ASSERT_TRUE(WaitFor([&] { return recorder.SyncedReadings() == 4; }));
        const fs::path first = recorder.Current();

        c.act(folder, first);
        // No reading comes meanwhile: it is noticed all the same.
        ASSERT_TRUE(WaitFor([&] { return moveCount() == 1; }));
        for (int n = 5; n <= 8; ++n)
            recorder.Take(ReadingOf(n, At(start.unixMs + 64000 + n * 1000)), n - 1);
        ASSERT_TRUE(WaitFor([&] { return recorder.SyncedReadings() == 8; }));
        const fs::path now = recorder.Current();
        recorder.Finish();

        EXPECT_EQ(moveCount(), 1u) << "said once";
        EXPECT_EQ(moves[0].first, first);
        EXPECT_EQ(moves[0].second, folder / c.movedTo);
        EXPECT_EQ(now, folder / c.movedTo);
        EXPECT_EQ(ReadAll(now), Rows(1, 8));
        const std::string times = ReadAll(fs::path(now).replace_extension(".czasy"));
        EXPECT_EQ(std::count(times.begin(), times.end(), '\n'), 8);
        EXPECT_EQ(ReadAll(fs::path(now).replace_extension(".przerwy")),
                  std::string(kGapsHeader) + GapLine(gap, 3));
        EXPECT_EQ(ChainCheckText(CheckChain(now)), "nienaruszony");
        // Of the old names only what someone else put there is left.
        std::set<std::string> left;
        for (const auto& entry : fs::directory_iterator(folder))
            left.insert(entry.path().filename().u8string());
        std::set<std::string> expected;
        for (const char* extension : {".txt", ".czasy", ".przerwy"})
            expected.insert(fs::path(c.movedTo).replace_extension(extension).u8string());
        expected.insert(ChainPathOf(c.movedTo).u8string());
        if (now != first && fs::exists(first)) {
            expected.insert(first.filename().u8string());
            EXPECT_EQ(ReadAll(first), theirs);
        }
        EXPECT_EQ(left, expected);
    }
}

// A recording moved away that cannot be read back any more: the new one holds
// what comes next, and its chain goes on from the old one's last hash,
// naming the file it continues.
TEST(Recorder, ARecordingThatCannotBeCopiedContinuesItsChainInTheNext) {
    TempFolder top;
    std::atomic<bool> unreadable{false};
    std::atomic<int> moves{0}, incomplete{0};
    Recorder::Options options;
    options.folder = top.path / "nagrania";
    options.retry = std::chrono::milliseconds(50);
    options.open = [&unreadable](const fs::path& path, FileOpening how,
                                 int& error) -> std::unique_ptr<AppendFile> {
        std::unique_ptr<AppendFile> real = OpenAppendFile(path, how, error);
        if (!real)
            return nullptr;
        return std::make_unique<UnreadableLater>(std::move(real), unreadable);
    };
    options.moved = [&](const fs::path&, const fs::path&, bool complete) {
        ++moves;
        incomplete += complete ? 0 : 1;
    };
    Recorder recorder(std::move(options));
    const ReceiptTime start = At(1797354332123);
    for (int n = 1; n <= 3; ++n)
        recorder.Take(ReadingOf(n, At(start.unixMs + n * 1000)), n - 1);
    ASSERT_TRUE(WaitFor([&] { return recorder.SyncedReadings() == 3; }));
    const fs::path first = recorder.Current();
    const ChainCheck before = CheckChain(first);
    ASSERT_EQ(before.state, ChainState::Intact);

    unreadable = true;
    fs::rename(first, top.path / "gdzie-indziej.txt");
    ASSERT_TRUE(WaitFor([&] { return moves == 1; }));
    for (int n = 4; n <= 5; ++n)
        recorder.Take(ReadingOf(n, At(start.unixMs + n * 1000)), n - 1);
    ASSERT_TRUE(WaitFor([&] { return recorder.SyncedReadings() == 5; }));
    const fs::path now = recorder.Current();
    recorder.Finish();
    EXPECT_EQ(incomplete, 1);
    EXPECT_EQ(ReadAll(now), Rows(4, 5));
    const ChainCheck after = CheckChain(now);
    EXPECT_EQ(ChainCheckText(after), "nienaruszony");
    EXPECT_EQ(after.records, 2u);
    EXPECT_EQ(after.previous, before.last);
    EXPECT_EQ(after.continues, first.filename().u8string());
}

// A name beside a new recording that someone else has taken, a link above
// all, is never written through: the recording takes names all its own.
TEST(Recorder, NamesTakenBesideARecordingAreNeverWrittenThrough) {
    TempFolder top;
    const fs::path folder = top.path / "nagrania";
    fs::create_directories(folder);
    const fs::path target = top.path / "cudzy.txt";
    WriteAll(target, "not the recorder's\n");
    std::error_code linked;
    fs::create_symlink(target, folder / "2026-12-15_18-05-33.czasy", linked);
    if (linked)
        GTEST_SKIP() << "no symbolic links here";
    Recorder::Options options;
    options.folder = folder;
    Recorder recorder(std::move(options));
    const ReceiptTime start = At(1797354332123);
    recorder.Take(ReadingOf(1, At(start.unixMs + 1000)), 0);
    ASSERT_TRUE(WaitFor([&] { return recorder.SyncedReadings() == 1; }));
    EXPECT_EQ(recorder.Current(), folder / "2026-12-15_18-05-33_2.txt");
    // A gap's file whose name is taken meanwhile: the recording moves on, whole.
    fs::create_symlink(target, folder / "2026-12-15_18-05-33_2.przerwy");
    recorder.GapEnded({At(start.unixMs + 1500), At(start.unixMs + 9500), 8});
    recorder.Take(ReadingOf(2, At(start.unixMs + 10000)), 1);
    ASSERT_TRUE(WaitFor([&] { return recorder.SyncedReadings() == 2; }));
    const fs::path now = recorder.Current();
    recorder.Finish();
    EXPECT_EQ(now, folder / "2026-12-15_18-05-33_3.txt");
    EXPECT_EQ(ReadAll(now), Rows(1, 2));
    EXPECT_EQ(ReadAll(target), "not the recorder's\n");
}

// The user's own file: a row is never glued to what the file held, and the
// file deleted while it is written is made again in full.
TEST(Recorder, AUsersFileGetsWholeRowsAndComesBackWhenDeleted) {
    const struct {
        const char* name;
        std::string held, rowEnd, added; // what it held, and what is put before the rows
    } cases[] = {
        {"csv ending in a line end", "a,b\r\n1,2\r\n", "\r\n", ""},
        {"csv without its last line end", "a,b\r\n1,2", "\r\n", "\r\n"},
        {"measurement file without its last field's end", "N:0001;T1=+1", ";", ";"},
        {"measurement file whole", "N:0001;", ";", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const fs::path file = folder.path / "pomiary.txt";
        WriteAll(file, c.held);
        int moves = 0;
        Recorder::Options options;
        options.file = file;
        options.rowEnd = c.rowEnd;
        options.retry = std::chrono::milliseconds(50);
        options.moved = [&](const fs::path& was, const fs::path& now, bool complete) {
            EXPECT_EQ(was, file);
            EXPECT_EQ(now, file);
            EXPECT_TRUE(complete);
            ++moves;
        };
        Recorder recorder(std::move(options));
        recorder.Take(ReadingOf(1, At(1797354332123)), 0);
        ASSERT_TRUE(WaitFor([&] { return recorder.SyncedReadings() == 1; }));
        EXPECT_EQ(ReadAll(file), c.held + c.added + Rows(1, 1));
#ifdef _WIN32
        continue; // a deleted file that is still open: see above
#endif
        fs::remove(file);
        recorder.Take(ReadingOf(2, At(1797354333123)), 1);
        ASSERT_TRUE(WaitFor([&] { return recorder.SyncedReadings() == 2; }));
        recorder.Finish();
        EXPECT_EQ(moves, 1);
        EXPECT_EQ(ReadAll(file), c.held + c.added + Rows(1, 2));
        // What it held before is an older version's: the chain covers the rest.
        EXPECT_EQ(ChainCheckText(CheckChain(file)),
                  "nienaruszony od wiersza 2 (wcześniejsze wiersze bez łańcucha)");
    }
}

TEST(RecordingShelf, OnlyARecordingWhoseProgramDiedIsOffered) {
    TempFolder folder;
    // The lock file exists but nobody holds it, which is what tells a dead program from a running
    // one; the "pid 1" text does not decide, as the recording taken for running has it too.
    auto recording = [&](const char* stem, int readings) {
        WriteAll(folder.path / (std::string(stem) + ".txt"), Rows(1, readings));
        WriteAll(folder.path / (std::string(stem) + ".lock"), "pid 1\n");
    };
    recording("2026-12-14_10-00-00", 3);                    // died
    recording("2026-12-15_09-00-00", 7);                    // died later
    recording("2026-12-15_11-00-00", 2);                    // runs: its lock is held
    recording("2026-12-15_12-00-00", 0);                    // died before its first reading
    WriteAll(folder.path / "2026-12-15_13-00-00.lock", ""); // ... before its recording
    std::unique_ptr<FileLock> alive =
        FileLock::TakeExisting(folder.path / "2026-12-15_11-00-00.lock");
    ASSERT_NE(alive, nullptr);

    std::vector<AbandonedRecording> found = FindAbandonedRecordings(folder.path);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].recording, folder.path / "2026-12-15_09-00-00.txt"); // newest first
    EXPECT_EQ(found[0].readings, 7u);
    EXPECT_EQ(found[1].readings, 3u);
    // With no reading to offer, the leftover lock is removed at once, while the one still held
    // stays.
    EXPECT_FALSE(fs::exists(folder.path / "2026-12-15_12-00-00.lock"));
    EXPECT_FALSE(fs::exists(folder.path / "2026-12-15_13-00-00.lock"));
    EXPECT_TRUE(fs::exists(folder.path / "2026-12-15_11-00-00.lock"));

    // While offered here, another program starting now does not offer it too.
    EXPECT_TRUE(FindAbandonedRecordings(folder.path).empty());
    // Forgetting removes the lock: the recording itself stays in the folder but is offered no
    // more.
    ForgetAbandoned(found[0]);
    EXPECT_FALSE(fs::exists(folder.path / "2026-12-15_09-00-00.lock"));
    EXPECT_TRUE(fs::exists(folder.path / "2026-12-15_09-00-00.txt"));
    // The entries in found keep their locks taken; clearing it lets go of them without removing
    // the files, so the recording of 3 readings comes up again.
    found.clear(); // not answered: offered again next time
    ASSERT_EQ(FindAbandonedRecordings(folder.path).size(), 1u);
}

TEST(RecordingShelf, OldRecordingsGoFirstAndNoneInUseGoes) {
    // Seconds here, not the milliseconds of ReceiptTime.
    const std::int64_t day = 24 * 3600, now = 1797354332;
    const std::uint64_t gb = 1ULL << 30;
    // Removed stems come oldest first, whatever the folder's order. In the fourth case a, b and c
    // make 3 GB + 1 byte; without a it is 2 GB + 1, one byte too many, so b goes as well. A
    // recording in use counts towards the limit but stays: 1 + 1 + 0.5 GB lose b, and 3 GB in use
    // cost b its place even though the total remains over 2 GB.
    const struct {
        const char* name;
        std::vector<StoredRecording> folder;
        std::vector<std::string> removed;
    } cases[] = {
        {"young and small: all stay", {{"a", now - 29 * day, 10, false}}, {}},
        {"older than 30 days",
         {{"a", now - 31 * day, 10, false}, {"b", now - day, 10, false}},
         {"a"}},
        {"old but in use", {{"a", now - 90 * day, 10, true}}, {}},
        {"over 2 GB: the oldest first until it fits",
         {{"c", now - 1, gb, false}, {"a", now - 3, gb, false}, {"b", now - 2, gb + 1, false}},
         {"a", "b"}},
        {"over 2 GB with the oldest in use",
         {{"a", now - 3, gb, true}, {"b", now - 2, gb, false}, {"c", now - 1, gb / 2, false}},
         {"b"}},
        {"in use alone over the limit", {{"a", now, 3 * gb, true}, {"b", now, 1, false}}, {"b"}},
        {"exactly 2 GB stays", {{"a", now - 2, gb, false}, {"b", now - 1, gb, false}}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecordingsToRemove(c.folder, now, {}), c.removed) << c.name;
}

TEST(RecordingShelf, TheCleanUpRemovesOnlyTheRecordersOwnFiles) {
    TempFolder folder;
    for (const char* name :
         {"2026-10-01_10-00-00.txt", "2026-10-01_10-00-00.czasy", "2026-10-01_10-00-00.przerwy",
          "2026-10-01_10-00-00.txt.lancuch", "2026-10-02_10-00-00.txt", "2026-10-02_10-00-00.lock",
          "2026-10-02_10-00-00.txt.lancuch", "moje_pomiary.txt", "2026-10-03_10-00-00_2.txt"})
        WriteAll(folder.path / name, "x");
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 40);
    for (const auto& entry : fs::directory_iterator(folder.path))
        fs::last_write_time(entry.path(), old);
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    const std::vector<std::string> removed = ApplyRetention(folder.path, now);
    EXPECT_EQ(removed, (std::vector<std::string>{"2026-10-01_10-00-00", "2026-10-03_10-00-00_2"}));
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder.path))
        left.push_back(entry.path().filename().u8string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left,
              (std::vector<std::string>{"2026-10-02_10-00-00.lock", "2026-10-02_10-00-00.txt",
                                        "2026-10-02_10-00-00.txt.lancuch", "moje_pomiary.txt"}));
}

#ifndef _WIN32
// Kills a program that records fast readings at random moments: every
// reading that arrived more than a second before the kill is in its
// recording, in order and whole, and the recording is offered and loads;
// also when, a second or more before the kill, the recording was deleted or
// saved over by someone else.
TEST(Recorder, AKilledProgramLosesNothingOlderThanASecond) {
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> lifetime(300, 2000);
    enum { kLeft, kDeleted, kSavedOver };
    for (int round = 0; round < 12; ++round) {
        const int done = round % 3;
        TempFolder folder;
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            dup2(out[1], 1);
            close(out[0]);
            execl(DAZOD8O_RECORDER_CHILD, DAZOD8O_RECORDER_CHILD, folder.path.c_str(), "1",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        std::this_thread::sleep_for(std::chrono::milliseconds(lifetime(random)));
        if (done != kLeft) {
            for (const auto& entry : fs::directory_iterator(folder.path)) {
                if (entry.path().extension() != ".txt")
                    continue;
                if (done == kDeleted) {
                    fs::remove(entry.path());
                } else {
                    WriteAll(folder.path / "saving.tmp", RecordedRow(9999));
                    fs::rename(folder.path / "saving.tmp", entry.path());
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1000 + lifetime(random) / 2));
        }
        const auto killedAt = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now().time_since_epoch())
                                  .count();
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        std::string printed;
        char buffer[4096];
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
            printed.append(buffer, static_cast<std::size_t>(n));
        close(out[0]);

        int mustHave = 0, arrived = 0;
        std::istringstream lines(printed);
        for (long long number, at; lines >> number >> at;) {
            arrived = static_cast<int>(number);
            if (at < killedAt - 1000)
                mustHave = arrived;
        }
        std::vector<AbandonedRecording> found = FindAbandonedRecordings(folder.path);
        if (found.empty() && mustHave == 0)
            continue; // killed before anything was due on disk
        ASSERT_EQ(found.size(), 1u) << "round " << round;
        const std::string recorded = ReadAll(found[0].recording);
        const LoadedMeasurements loaded = ParseMeasurementFileText(recorded);
        ASSERT_GE(loaded.count, mustHave) << "round " << round << ", " << arrived << " arrived";
        // In order and whole: the rows are exactly the first readings.
        EXPECT_EQ(recorded.substr(0, Rows(1, loaded.count).size()), Rows(1, loaded.count));
        EXPECT_EQ(found[0].readings, static_cast<std::size_t>(loaded.count));
        // Killed between a row and its hash at worst: rows at the end without
        // the chain, never a row the chain calls changed.
        const ChainCheck chain = CheckChain(found[0].recording);
        EXPECT_TRUE(chain.state == ChainState::Intact ||
                    (chain.state == ChainState::Unchained && chain.otherLine == 0))
            << "round " << round << ": " << ChainCheckText(chain);
    }
}
#endif
