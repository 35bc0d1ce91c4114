// The chart's index of the table's rows, kept as readings arrive: the
// consumer that lets a redraw cost the window's width, not the history.
#pragma once

#include "chart/ChartIndex.h"
#include "pipeline/ReadingConsumer.h"

namespace dazod8o {

class ChartFeed : public ReadingConsumer {
public:
    explicit ChartFeed(const ReadingTable& table) : table_(table) {}

    const ChartIndex& Index() const { return index_; }

    void Take(const Reading& reading, std::int64_t row) override;
    // The table's rows changed some other way (cleared, loaded, moved,
    // edited): that row, or every row, is read again. The table calls these.
    void RowWritten(std::size_t row);
    void Reread();
    // An index read elsewhere from the table's rows as they are now.
    void Adopt(ChartIndex&& index);

private:
    const ReadingTable& table_;
    ChartIndex index_;
};

} // namespace dazod8o
