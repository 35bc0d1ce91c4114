// Readings and folders for the recorder's tests and its child program.
#pragma once

#include "readings/MeasurementReply.h"
#include "readings/Reading.h"
#include "recording/Recorder.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <cerrno>

namespace dazod8o::testing_support {

inline std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteAll(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The reply the thermometer sends for measurement `number`.
inline std::string ReplyText(int number) {
    char text[200];
    // Only N, Time and T1 depend on the number: 75 gives N:0075, Time:12:01:15 and T1=+25.5C,
    // since 75 % 7 and 75 % 10 are both 5. N starts over at 10000, the time after 3600.
    std::snprintf(text, sizeof text,
                  "N:%04d Time:12:%02d:%02d T1=+%d.%dC T2=+21.6C T3=-0.5C T4=+21.8C T5=+21.9C "
                  "T6=+22.0C T7=+22.1C T8=+22.2C\r\n",
                  number % 10000, number / 60 % 60, number % 60, 20 + number % 7, number % 10);
    return text;
}

// The row a recording holds for it: the ten fields, each followed by ";".
inline std::string RecordedRow(int number) {
    const std::string reply = ReplyText(number);
    std::string row;
    // The cells come from the parser itself rather than being split here, so the row follows its
    // idea of a field; if it finds no reply, the row stays empty.
    ConsumeMeasurementReplies(reply, [&](const MeasurementReply& r) {
        for (int c = 0; c < kColumnCount; ++c)
            row += r.cells[c] + ";";
    });
    return row;
}

// The values come from the parsed reply text, the receipt time from the caller. Without a parsed
// reply the result is a default Reading.
inline Reading ReadingOf(int number, ReceiptTime received) {
    Reading reading;
    const std::string reply = ReplyText(number);
    ConsumeMeasurementReplies(
        reply, [&](const MeasurementReply& r) { reading = MakeReading(r, received); });
    return reading;
}

#ifdef _WIN32
constexpr int kDiskFull = 112; // ERROR_DISK_FULL
#else
constexpr int kDiskFull = ENOSPC;
#endif

// A disk with `room` bytes left (negative: no limit) under the real files.
class ShrinkingDisk {
public:
    // Opened files refer to this counter and do not copy it, so a change reaches files already
    // open, even from another thread. The disk must outlive its opener and the files opened
    // through it.
    std::atomic<long long> room{-1};
    std::atomic<bool> refuseOpen{false};

    Recorder::FileOpener Opener() {
        return [this](const std::filesystem::path& path, FileOpening how,
                      int& error) -> std::unique_ptr<AppendFile> {
            // Refused before the real open, so the file is neither created nor touched.
            if (refuseOpen) {
                error = kDiskFull;
                return nullptr;
            }
            std::unique_ptr<AppendFile> real = OpenAppendFile(path, how, error);
            if (!real)
                return nullptr;
            return std::make_unique<File>(std::move(real), room);
        };
    }

private:
    class File : public AppendFile {
    public:
        File(std::unique_ptr<AppendFile> real, std::atomic<long long>& room)
            : real_(std::move(real)), room_(room) {}
        bool Append(std::string_view bytes, std::size_t& written, int& error) override {
            const long long room = room_.load();
            // With room 10, an append of 25 bytes hands 10 to the real file. Once those are
            // written, room is 0 and the call fails with kDiskFull and written at 10, so the file
            // keeps the cut-off start.
            const std::size_t fits =
                room < 0 ? bytes.size() : std::min<std::size_t>(bytes.size(), room);
            if (!real_->Append(bytes.substr(0, fits), written, error))
                return false;
            // Only bytes reported as written are charged; a failure of the real append has already
            // returned and leaves room as it was.
            if (room >= 0)
                room_ -= static_cast<long long>(written);
            if (fits < bytes.size()) {
                error = kDiskFull;
                return false;
            }
            return true;
        }
        bool Sync(int& error) override { return real_->Sync(error); }
        bool IsAt(const std::filesystem::path& path) const override { return real_->IsAt(path); }
        bool ReadAt(std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got,
                    int& error) override {
            return real_->ReadAt(offset, buffer, size, got, error);
        }

    private:
        std::unique_ptr<AppendFile> real_;
        std::atomic<long long>& room_;
    };
};

} // namespace dazod8o::testing_support
