/*
 * Keeps the user's choice of rows as a first row and a span, and fits it to the current row count
 * whenever it is asked for. Zooming and panning start from Shown(), work out a wished range and
 * pass it to Set(), which clamps it, drops back to the whole table, or marks it as following the
 * newest row.
 */
#include "chart/ChartZoom.h"

#include <algorithm>
#include <cmath>

namespace dazod8o {

ChartShown ChartZoom::Shown(int rowCount) const {
    ChartShown shown;
    if (whole_)
        return shown;
    if (followsNewest_) {
        shown.end = rowCount;
        shown.first = std::max(0, rowCount - span_);
    } else if (first_ + span_ <= rowCount) {
        shown.first = first_;
        shown.end = first_ + span_;
    }
    return shown;
}

void ChartZoom::ShowWhole() {
    *this = ChartZoom();
}

// With 100 rows, first 95 and span 10 are clamped to rows 90 up to but not including 100, and the
// range follows the newest row.
void ChartZoom::Set(int rowCount, long long first, long long span) {
    const long long fewest = std::min<long long>(kFewestRows, rowCount);
    span = std::max(span, fewest);
    if (span >= rowCount) {
        ShowWhole();
        return;
    }
    first = std::clamp<long long>(first, 0, rowCount - span);
    whole_ = false;
    first_ = static_cast<int>(first);
    span_ = static_cast<int>(span);
    followsNewest_ = first + span == rowCount;
}

void ChartZoom::ZoomAround(int rowCount, double anchor, double factor) {
    // Written as a negation so that a NaN factor is turned away too.
    if (rowCount <= 0 || !(factor > 0))
        return;
    const ChartShown shown = Shown(rowCount);
    const int first = shown.first;
    const int span = (shown.end < 0 ? rowCount : shown.end) - first;
    auto newSpan = static_cast<long long>(std::llround(span * factor));
    // Every step changes the range, however few rows it holds.
    if (factor < 1 && newSpan >= span)
        newSpan = span - 1;
    if (factor > 1 && newSpan <= span)
        newSpan = span + 1;
    anchor = std::clamp(anchor, double(first), double(first + span));
    // The anchor keeps its fraction of the range: first 20, span 40, anchor 30 and factor 0.5 give
    // span 20 and first 25, a quarter of the way in both times.
    const double newFirst = anchor - (anchor - first) * double(newSpan) / span;
    Set(rowCount, std::llround(newFirst), newSpan);
}

void ChartZoom::ZoomTo(int rowCount, int a, int b) {
    if (rowCount <= 0)
        return;
    const long long low = std::clamp(std::min(a, b), 0, rowCount - 1);
    const long long high = std::clamp(std::max(a, b), 0, rowCount - 1);
    // A range too short widens around its middle.
    const long long span = high - low + 1;
    const long long fewest = std::min<long long>(kFewestRows, rowCount);
    Set(rowCount, span < fewest ? low - (fewest - span) / 2 : low, span);
}

void ChartZoom::PanBy(int rowCount, double rows) {
    if (whole_ || rowCount <= 0)
        return;
    const ChartShown shown = Shown(rowCount);
    const int span = (shown.end < 0 ? rowCount : shown.end) - shown.first;
    Set(rowCount, std::llround(shown.first + rows), span);
}

} // namespace dazod8o
