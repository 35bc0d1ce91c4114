// The PC's time of receipt of each row, where known: eight bytes a row from
// the first row with a time.
#pragma once

#include "readings/Reading.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dazod8o {

class ReceiptTimes {
public:
    void Set(std::size_t row, const ReceiptTime& time);
    bool Get(std::size_t row, ReceiptTime& time) const;
    // Rows from `row` on forget their times.
    void Truncate(std::size_t row);
    void Clear() {
        decltype(packed_)().swap(packed_);
        first_ = 0;
        known_ = 0;
    }
    // A copy for another thread in two steps, as MeasurementStore's: room for
    // `rows` times made (and its memory touched) where the page faults cost
    // nothing, then the times of the first `rows` rows copied in.
    void MakeRoomFor(std::size_t rows);
    void CopyFirstRowsInto(ReceiptTimes& room, std::size_t rows) const;
    std::size_t MemoryBytes() const { return packed_.capacity() * sizeof(std::uint64_t); }
    // Whether any row has a time.
    bool Any() const { return known_ > 0; }

private:
    // Milliseconds since 1970 shifted left by 11 bits, and the zone's offset
    // in minutes plus 1024 in those bits; 0 when the row has no time.
    std::vector<std::uint64_t> packed_; // from row first_ on
    std::size_t first_ = 0;
    std::size_t known_ = 0;
};

} // namespace dazod8o
