#include "pipeline/ReadingPipeline.h"

#include "chart/ChartIndex.h"

#include "link/Link.h"
#include "store/MeasurementStore.h"

#include <algorithm>
#include <utility>

namespace dazod8o {

ReadingPipeline::ReadingPipeline(Clock clock) : clock_(std::move(clock)) {}

void ReadingPipeline::Add(ReadingConsumer& consumer) {
    if (std::find(consumers_.begin(), consumers_.end(), &consumer) == consumers_.end())
        consumers_.push_back(&consumer);
}

void ReadingPipeline::Remove(ReadingConsumer& consumer) {
    consumers_.erase(std::remove(consumers_.begin(), consumers_.end(), &consumer),
                     consumers_.end());
}

void ReadingPipeline::Disconnect() {
    table_ = nullptr;
    consumers_.clear();
}

void ReadingPipeline::TakeReceived(Link& link) {
    link.ConsumeReceived([this](const std::uint8_t* bytes, std::size_t count) {
        return TakeBytes(std::string_view(reinterpret_cast<const char*>(bytes), count));
    });
}

std::size_t ReadingPipeline::TakeBytes(std::string_view pending) {
    return ConsumeMeasurementReplies(
        pending, [this](const MeasurementReply& reply) { Deliver(MakeReading(reply, clock_())); });
}

void ReadingPipeline::Deliver(const Reading& reading) {
    ++delivered_;
    const std::int64_t ms = reading.received.unixMs;
    if (lastReadingMs_ && ms > *lastReadingMs_)
        intervals_[intervalCount_++ % intervals_.size()] = ms - *lastReadingMs_;
    lastReadingMs_ = ms;
    const std::int64_t row = table_ ? table_->Place(reading) : -1;
    for (ReadingConsumer* consumer : consumers_)
        consumer->Take(reading, row);
}

void ReadingPipeline::Clear() {
    if (table_)
        table_->ClearRows();
    for (ReadingConsumer* consumer : consumers_)
        consumer->Cleared();
}

void ReadingPipeline::Load(MeasurementStore&& rows, int count) {
    if (!table_)
        return;
    table_->LoadRows(std::move(rows), count);
    for (ReadingConsumer* consumer : consumers_)
        consumer->Loaded(table_->Rows());
}

void ReadingPipeline::Load(MeasurementStore&& rows, int count, ChartIndex&& index) {
    if (!table_)
        return;
    table_->LoadRows(std::move(rows), count, std::move(index));
    for (ReadingConsumer* consumer : consumers_)
        consumer->Loaded(table_->Rows());
}

std::int64_t ReadingPipeline::PeriodMs() const {
    const std::size_t known = std::min(intervalCount_, intervals_.size());
    if (known == 0)
        return 0;
    // Five at most: sorted by insertion.
    std::array<std::int64_t, 5> sorted{};
    for (std::size_t i = 0; i < known; ++i) {
        std::size_t j = i;
        for (; j > 0 && sorted[j - 1] > intervals_[i]; --j)
            sorted[j] = sorted[j - 1];
        sorted[j] = intervals_[i];
    }
    // Intervals of 990, 4000, 1000, 1010 and 1000 ms give 1000, untouched by the late one. Of an
    // even number the upper middle one is taken.
    return sorted[known / 2];
}

void ReadingPipeline::LinkChanged(bool open) {
    if (!open) {
        // A loss reported again keeps its first time, so the gap is not shortened.
        if (lostAt_)
            return;
        lostAt_ = clock_();
        for (ReadingConsumer* consumer : consumers_)
            consumer->LinkLost(*lostAt_);
        return;
    }
    LinkEnded();
}

void ReadingPipeline::LinkEnded() {
    if (!lostAt_)
        return;
    LinkGap gap;
    gap.from = *lostAt_;
    gap.to = clock_();
    lostAt_.reset();
    const std::int64_t period = PeriodMs();
    // A gap of 12,500 ms at a period of 1000 ms gives 12 expected readings. Without a known
    // period, or with the clock set back, no estimate is made.
    if (period > 0 && gap.to.unixMs > gap.from.unixMs)
        gap.expected = (gap.to.unixMs - gap.from.unixMs) / period;
    // The pace after the gap is measured afresh.
    lastReadingMs_.reset();
    for (ReadingConsumer* consumer : consumers_)
        consumer->GapEnded(gap);
}

} // namespace dazod8o
