// Cutting measurement replies out of received bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dazod8o {

constexpr int kColumnCount = 10;
// Column i of the table holds the field that starts with marker i.
extern const char* const kFieldMarkers[kColumnCount];

struct MeasurementReply {
    // Fields that could be delimited, marker included, trailing blanks removed.
    std::array<std::string, kColumnCount> cells;
    std::array<bool, kColumnCount> present{};
    bool AnyPresent() const;
};

struct ReplyScan {
    enum Outcome { Incomplete, Complete } outcome = Incomplete;
    // Complete: bytes up to and including the reply's final "C". Incomplete:
    // bytes that can never belong to a reply and may be dropped.
    std::size_t consumed = 0;
    MeasurementReply reply;
};

// Looks for the first complete reply in `pending`: it begins at the first
// "N:" (or, with none, the first "T1=") and ends at the first "C" at or after
// its "T8=", or, when that field is dashes without a unit ("T8=----"), at
// its last dash once its line has ended. A reply that another reply begins inside of was broken off and
// is skipped, and so is an unfinished one longer than any reply can be. A NUL
// ends the text examined.
ReplyScan ScanMeasurementReply(std::string_view pending);

// The rows that the pending bytes give, in arrival order, and how many of the
// bytes are finished with; the rest must wait for more to arrive.
template <class StoreRow>
std::size_t ConsumeMeasurementReplies(std::string_view pending, StoreRow storeRow) {
    std::size_t done = 0;
    for (;;) {
        const std::string_view rest = pending.substr(done);
        const std::size_t nul = rest.find('\0');
        const ReplyScan scan = ScanMeasurementReply(rest.substr(0, nul));
        if (scan.outcome == ReplyScan::Complete) {
            storeRow(scan.reply);
            done += scan.consumed;
            continue;
        }
        if (nul == std::string_view::npos) {
            if (scan.consumed == 0)
                return done;
            done += scan.consumed; // what is left may hold a reply after all
            continue;
        }
        done += nul + 1; // nothing complete before the NUL: drop through it
    }
}

} // namespace dazod8o
