// The one path of a reading: received bytes are cut into replies, each reply
// becomes a Reading, the table places it, and every consumer is handed it in
// order. Clearing and loading the table go through here too, so consumers
// hear of them. No toolkit: a program without a window uses it as it is.
#pragma once

#include "pipeline/ReadingConsumer.h"
#include "readings/Reading.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace dazod8o {

class Link;

class ReadingPipeline {
public:
    using Clock = std::function<ReceiptTime()>;
    explicit ReadingPipeline(Clock clock = ReceiptNow);

    // The table that places readings; null for none (a reading's row is -1).
    void SetTable(ReadingTable* table) { table_ = table; }
    ReadingTable* Table() const { return table_; }
    // Consumers are handed readings in the order they were added; none is
    // added or removed while one is being told.
    void Add(ReadingConsumer& consumer);
    void Remove(ReadingConsumer& consumer);
    // No table and no consumers: the window that registered them is gone.
    void Disconnect();

    // Takes what `link` has received: every whole reply is handed on, an
    // unfinished one waits in the link's buffer for more bytes.
    void TakeReceived(Link& link);
    // The same over bytes given here; returns how many are finished with.
    std::size_t TakeBytes(std::string_view pending);
    // One reading, placed and handed to every consumer.
    void Deliver(const Reading& reading);
    // Readings delivered since the pipeline was made.
    std::uint64_t Delivered() const { return delivered_; }

    // The table emptied, or replaced by a file's rows.
    void Clear();
    void Load(MeasurementStore&& rows, int count);
    // The same with the chart's index of the rows, read as they loaded.
    void Load(MeasurementStore&& rows, int count, ChartIndex&& index);

    // The link's port vanished (false) or is back (true) while measuring.
    // Consumers hear of the loss at once and of the whole gap when it ends.
    void LinkChanged(bool open);
    // Measuring ended: a gap going on ends here.
    void LinkEnded();

private:
    // The usual time between readings: the median of the last few intervals,
    // so that one late or glued reply does not set it.
    std::int64_t PeriodMs() const;

    Clock clock_;
    std::uint64_t delivered_ = 0;
    std::optional<ReceiptTime> lostAt_;
    std::optional<std::int64_t> lastReadingMs_;
    std::array<std::int64_t, 5> intervals_{};
    std::size_t intervalCount_ = 0;
    ReadingTable* table_ = nullptr;
    std::vector<ReadingConsumer*> consumers_;
};

} // namespace dazod8o
