#include "store/ReceiptTimes.h"

#include <algorithm>

namespace dazod8o {

namespace {
constexpr int kOffsetBits = 11;
constexpr std::uint64_t kOffsetMask = (1u << kOffsetBits) - 1;
constexpr int kOffsetBias = 1024;
} // namespace

void ReceiptTimes::Set(std::size_t row, const ReceiptTime& time) {
    // Times before 1970 or zones beyond ±17 hours are not the PC's clock.
    if (time.unixMs < 0 || time.utcOffsetMinutes <= -kOffsetBias ||
        time.utcOffsetMinutes >= kOffsetBias)
        return;
    // Kept from the first row with a time: readings after a long file
    // loaded without times cost eight bytes each, not eight for every row.
    if (packed_.empty())
        first_ = row;
    if (row < first_) {
        packed_.insert(packed_.begin(), first_ - row, 0);
        first_ = row;
    }
    const std::size_t at = row - first_;
    if (at >= packed_.size())
        packed_.resize(at + 1, 0);
    if (packed_[at] == 0)
        ++known_;
    packed_[at] = (static_cast<std::uint64_t>(time.unixMs) << kOffsetBits) |
                  static_cast<std::uint64_t>(time.utcOffsetMinutes + kOffsetBias);
}

bool ReceiptTimes::Get(std::size_t row, ReceiptTime& time) const {
    if (row < first_ || row - first_ >= packed_.size() || packed_[row - first_] == 0)
        return false;
    const std::uint64_t packed = packed_[row - first_];
    time.unixMs = static_cast<std::int64_t>(packed >> kOffsetBits);
    time.utcOffsetMinutes = static_cast<int>(packed & kOffsetMask) - kOffsetBias;
    return true;
}

void ReceiptTimes::Truncate(std::size_t row) {
    const std::size_t at = row < first_ ? 0 : row - first_;
    for (std::size_t r = at; r < packed_.size(); ++r)
        known_ -= packed_[r] != 0;
    if (at < packed_.size())
        packed_.resize(at);
}

void ReceiptTimes::MakeRoomFor(std::size_t rows) {
    packed_.assign(rows, 0);
}

void ReceiptTimes::CopyFirstRowsInto(ReceiptTimes& room, std::size_t rows) const {
    const std::size_t count = rows <= first_ ? 0 : std::min(rows - first_, packed_.size());
    // Within the room's capacity: no new memory taken here.
    room.packed_.assign(packed_.begin(), packed_.begin() + static_cast<std::ptrdiff_t>(count));
    room.first_ = count ? first_ : 0;
    room.known_ = count == packed_.size()
                      ? known_
                      : count - static_cast<std::size_t>(
                                    std::count(room.packed_.begin(), room.packed_.end(), 0u));
}

} // namespace dazod8o
