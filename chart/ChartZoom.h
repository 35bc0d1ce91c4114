// Which rows the chart shows as the user zooms and pans it: the whole table
// until they do.
#pragma once

#include "chart/ChartPlan.h"

namespace dazod8o {

class ChartZoom {
public:
    // Fewer rows than this are never shown alone.
    static constexpr int kFewestRows = 2;

    bool Whole() const { return whole_; }
    // The rows shown of `rowCount` rows in use. A range that ended at the
    // newest row moves on with new rows; one the table no longer holds
    // falls back to the whole table.
    ChartShown Shown(int rowCount) const;

    void ShowWhole();
    // Shows `factor` times as many rows (below 1: fewer), the row position
    // `anchor` staying where it is on the axis.
    void ZoomAround(int rowCount, double anchor, double factor);
    // Shows rows a .. b, given in either order.
    void ZoomTo(int rowCount, int a, int b);
    // Moves the rows shown by `rows` (positive: towards the newest).
    void PanBy(int rowCount, double rows);

private:
    void Set(int rowCount, long long first, long long span);

    bool whole_ = true;
    int first_ = 0, span_ = 0;
    bool followsNewest_ = false;
};

} // namespace dazod8o
