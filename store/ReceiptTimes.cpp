#include "store/ReceiptTimes.h"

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
    if (row >= packed_.size())
        packed_.resize(row + 1, 0);
    if (packed_[row] == 0)
        ++known_;
    packed_[row] = (static_cast<std::uint64_t>(time.unixMs) << kOffsetBits) |
                   static_cast<std::uint64_t>(time.utcOffsetMinutes + kOffsetBias);
}

bool ReceiptTimes::Get(std::size_t row, ReceiptTime& time) const {
    if (row >= packed_.size() || packed_[row] == 0)
        return false;
    time.unixMs = static_cast<std::int64_t>(packed_[row] >> kOffsetBits);
    time.utcOffsetMinutes = static_cast<int>(packed_[row] & kOffsetMask) - kOffsetBias;
    return true;
}

void ReceiptTimes::Truncate(std::size_t row) {
    for (std::size_t r = row; r < packed_.size(); ++r)
        known_ -= packed_[r] != 0;
    if (row < packed_.size())
        packed_.resize(row);
}

} // namespace dazod8o
