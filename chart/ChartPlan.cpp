/*
 * Turns stored rows and a picture size into pixel geometry: axes, grid, labels and the sensors'
 * polylines. The order matters: PlanFrame counts the grid lines, PlanRows settles the rows, the
 * value range is found, the scales divide both by the line counts, and the curves come last
 * because they need xStep, yStep and minValue. PlanChart takes range and curves from the index,
 * while PlanChartByReadingCells walks the cells and reduces the points itself. The lookups at the
 * end share PixelX and PixelY with the indexed curves, so a marker agrees with the drawn line.
 */
#include "chart/ChartPlan.h"

#include "chart/ChartIndex.h"
#include "store/MeasurementStore.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

namespace dazod8o {

namespace {

// The frame, axes and grid lines: they depend on the size alone.
void PlanFrame(ChartPlan& plan, int width, int height) {
    plan.width = width;
    plan.height = height;
    // y grows downwards. At 640 by 400 the origin is (50, 360), six horizontal lines stand at y
    // 310 to 60 and ten vertical ones at x 100 to 550. Lines keep more than 15 pixels from the
    // axis ends, so a small picture may have none and both counts can be 0.
    plan.yAxisEnd = {50, 30};
    plan.chartOrigin = {50, height - 40};
    plan.xAxisEnd = {width - 40, height - 40};
    for (int y = plan.chartOrigin.y - 50; y > plan.yAxisEnd.y + 15; y -= 50)
        plan.horizontalLines.push_back(y);
    plan.horizontalLineCount = static_cast<int>(plan.horizontalLines.size());
    for (int x = plan.yAxisEnd.x + 50; x < plan.xAxisEnd.x - 15; x += 50)
        plan.verticalLines.push_back(x);
    plan.verticalLineCount = static_cast<int>(plan.verticalLines.size());
}

// -1 marks a row number past int; PlanTimeAxis passes over it, as firstRow is never below 0.
int LabelRow(long long row) {
    return row <= INT_MAX ? static_cast<int>(row) : -1;
}

// Both scales, from the row count and the value range.
void PlanScales(ChartPlan& plan) {
    const int labelY = plan.chartOrigin.y + 10;
    char text[32];
    if (plan.chartRowCount >= plan.horizontalLineCount) {
        // Rounded up so that the rows fit the grid: 95 rows over 10 lines give (95 + 9) / 10 = 10
        // rows per 50 pixels, where 9 would put the last row at 522 pixels, past the last line at
        // 500.
        plan.xStep =
            plan.verticalLineCount > 0
                ? (plan.chartRowCount + plan.verticalLineCount - 1) / plan.verticalLineCount
                : plan.chartRowCount;
        // No rows would give 0 here, and ColumnOf divides by xStep.
        plan.xStep = std::max(1, plan.xStep);
        for (int i = 1; i < plan.verticalLineCount - 1; i += 2) {
            // Step i stands 50 * i pixels from the axis, on a vertical line. With firstRow 200 and
            // xStep 10 the label at i = 3 reads 230.
            const long long row = plan.firstRow + static_cast<long long>(i) * plan.xStep;
            std::snprintf(text, sizeof text, "%lli", row);
            plan.rowLabels.push_back({text, plan.chartOrigin.x + 50 * i, labelY, LabelRow(row)});
        }
    } else {
        plan.xStep = 1;
        for (int i = 2; i < plan.verticalLineCount - 1; i += 2) {
            const long long row = plan.firstRow + static_cast<long long>(i);
            std::snprintf(text, sizeof text, "%lli", row);
            plan.rowLabels.push_back({text, plan.chartOrigin.x + 50 * i, labelY, LabelRow(row)});
        }
    }
    if (!plan.hasValues)
        return;
    const int divisions = plan.horizontalLineCount - 1;
    // The lowest value stands on the lowest horizontal line, so six lines leave five divisions. A
    // range of 20 to 27 gives ceil(7 / 5) = 2 degrees per 50 pixels and the labels 20.0, 24.0 and
    // 28.0.
    plan.yStep = divisions > 0 ? std::ceil((plan.maxValue - plan.minValue) / divisions)
                               : std::ceil(plan.maxValue - plan.minValue);
    // Equal bounds give a step of 0, which PixelY would divide by. The negated test catches NaN
    // too.
    if (!(plan.yStep > 0))
        plan.yStep = 1;
    for (int i = 0; i < plan.horizontalLineCount; i += 2) {
        std::snprintf(text, sizeof text, "%1.1f",
                      static_cast<double>(plan.minValue + static_cast<float>(i) * plan.yStep));
        plan.temperatureLabels.push_back({std::string(text).substr(0, 9), plan.chartOrigin.x - 35,
                                          plan.chartOrigin.y - 50 * (i + 1) - 5});
        if (plan.maxValue == plan.minValue)
            break;
    }
}

// The rows shown: those `shown` names among the first `rowCount`.
void PlanRows(ChartPlan& plan, const MeasurementStore& table, int rowCount,
              const ChartShown& shown) {
    // rowCount may be negative or larger than the store, so it is bounded first; end is then at
    // least 0, as the clamp below requires. With 100 rows, first 90 and end -1 give firstRow 90
    // and 10 rows; a first past the end gives none.
    const int count =
        std::max(0, static_cast<int>(std::min<std::size_t>(
                        static_cast<std::size_t>(std::max(0, rowCount)), table.RowCount())));
    const int end = shown.end < 0 ? count : std::min(shown.end, count);
    plan.firstRow = std::clamp(shown.first, 0, end);
    plan.chartRowCount = end - plan.firstRow;
}

// Times in place of row numbers where the rows have them.
void PlanTimeAxis(ChartPlan& plan, const MeasurementStore& table, const ChartShown& shown) {
    if (!shown.timeAxis)
        return;
    plan.rowAxisTitle = "czas";
    for (ChartLabel& label : plan.rowLabels) {
        // The grid can reach beyond the rows shown: three rows still get a label at step 4. Such
        // labels keep their numbers, as do rows without a time.
        if (label.row < plan.firstRow || label.row - plan.firstRow >= plan.chartRowCount)
            continue;
        std::string time = RowTime(table, static_cast<std::size_t>(label.row));
        if (!time.empty())
            label.text = std::move(time);
    }
}

// With the values' range found: whole degrees, both scales, and times under
// the axis where asked for.
void PlanScalesAndLabels(ChartPlan& plan, const MeasurementStore& table, const ChartShown& shown) {
    if (plan.hasValues) {
        // Widened before PlanScales, which derives yStep and the labels from these bounds: 20.3 to
        // 26.7 becomes 20 to 27. Times follow it because they overwrite the labels it made.
        plan.minValue = std::floor(plan.minValue);
        plan.maxValue = std::ceil(plan.maxValue);
    }
    PlanScales(plan);
    PlanTimeAxis(plan, table, shown);
}

} // namespace

std::string RowTime(const MeasurementStore& table, std::size_t row) {
    if (row >= table.RowCount())
        return {};
    std::string cell;
    table.CellInto(row, 1, cell);
    return std::string(FieldValue(cell, "Time:"));
}

// Holds the readings until the scales are known, since no pixel can be placed before the whole
// range is. The mask picks the curves but not the range, so hiding a sensor leaves the scale where
// it was.
ChartPlan PlanChartByReadingCells(int width, int height, const MeasurementStore& table,
                                  int rowCount, int columns, std::uint32_t sensorMask,
                                  const ChartShown& shown) {
    ChartPlan plan;
    PlanFrame(plan, width, height);

    // One pass over the rows shown: the value range, and each sensor's readings.
    PlanRows(plan, table, rowCount, shown);
    struct Reading {
        int row;
        float value;
    };
    std::array<std::vector<Reading>, 8> readings;
    SensorValues row;
    for (int at = plan.firstRow; at < plan.firstRow + plan.chartRowCount; ++at) {
        if (table.RowEmpty(static_cast<std::size_t>(at)))
            continue;
        ReadSensorValues(table, static_cast<std::size_t>(at), columns, row);
        if (row.hasRange) {
            // The first range found replaces the -300 defaults; taking a minimum with them would
            // drag the scale down.
            if (!plan.hasValues) {
                plan.minValue = row.rangeLow;
                plan.maxValue = row.rangeHigh;
                plan.hasValues = true;
            } else {
                plan.maxValue = std::max(plan.maxValue, row.rangeHigh);
                plan.minValue = std::min(plan.minValue, row.rangeLow);
            }
        }
        for (std::size_t n = 0; n < readings.size(); ++n)
            for (std::size_t i = 0; i < row.count[n]; ++i)
                readings[n].push_back({at, row.values[n][i]});
    }
    PlanScalesAndLabels(plan, table, shown);
    if (!plan.hasValues)
        return plan;

    for (int n = 0; n < 8; ++n) {
        if (!(sensorMask & (1u << n)) || readings[n].size() < 2)
            continue;
        std::vector<ChartPoint>& curve = plan.curves[n];
        curve.reserve(
            std::min<std::size_t>(readings[n].size(), 4 * static_cast<std::size_t>(width) + 4));
        // Consecutive points in one pixel column draw the same as their first,
        // lowest, highest and last point.
        std::size_t runStart = 0;
        int runLow = 0, runHigh = 0;
        for (const Reading& reading : readings[n]) {
            // With origin (50, 360), xStep 10, yStep 2 and a minimum of 20, a reading of 25
            // degrees 15 rows in lands at x 50 + 75 and y 310 - 125. Clamping comes before the
            // cast because converting a double outside int's range is undefined.
            const double x = plan.chartOrigin.x +
                             std::trunc(double(reading.row - plan.firstRow) / plan.xStep * 50);
            const double y = (plan.chartOrigin.y - 50) -
                             std::trunc(double(reading.value - plan.minValue) / plan.yStep * 50);
            const ChartPoint point{static_cast<int>(std::clamp(x, -1e6, 1e6)),
                                   static_cast<int>(std::clamp(y, -1e6, 1e6))};
            // runStart is the index of the column's first point; what follows it is rebuilt for
            // each further reading. After y 100, 90, 120, 110, a reading at 105 leaves 100, 90,
            // 120, 105.
            if (!curve.empty() && curve[runStart].x == point.x) {
                runLow = std::min(runLow, point.y);
                runHigh = std::max(runHigh, point.y);
                // Keep: first, low, high, last.
                curve.resize(runStart + 1);
                if (runLow != curve[runStart].y)
                    curve.push_back({point.x, runLow});
                if (runHigh != curve[runStart].y && runHigh != runLow)
                    curve.push_back({point.x, runHigh});
                curve.push_back(point);
                continue;
            }
            runStart = curve.size();
            runLow = runHigh = point.y;
            curve.push_back(point);
        }
    }
    return plan;
}

namespace {

// Rows count from the first one shown.
double ColumnOf(const ChartPlan& plan, std::size_t row) {
    return std::trunc(double(row) / plan.xStep * 50);
}

// Must place points exactly as PlanChartByReadingCells does, or the two plans differ.
int PixelX(const ChartPlan& plan, std::size_t row) {
    return static_cast<int>(std::clamp(plan.chartOrigin.x + ColumnOf(plan, row), -1e6, 1e6));
}

int PixelY(const ChartPlan& plan, float value) {
    const double y =
        (plan.chartOrigin.y - 50) - std::trunc(double(value - plan.minValue) / plan.yStep * 50);
    return static_cast<int>(std::clamp(y, -1e6, 1e6));
}

// The first row past `row` that lands in another pixel column.
std::size_t NextColumnRow(const ChartPlan& plan, std::size_t row, std::size_t rows) {
    // The column formula is inverted for a first guess, then the loops correct its rounding. With
    // xStep 120, row 0 gives ceil(120 / 50) = 3: row 2 is still in column 0, row 3 in column 1.
    // The result is past `row` whenever `row` is below `rows`, so PlanCurves' walk ends.
    const double column = ColumnOf(plan, row);
    auto next = static_cast<std::size_t>(
        std::max(double(row + 1), std::ceil((column + 1) * plan.xStep / 50.0)));
    while (next > row + 1 && ColumnOf(plan, next - 1) > column)
        --next;
    while (next < rows && ColumnOf(plan, next) <= column)
        ++next;
    return std::min(next, rows);
}

// A sensor's points in one pixel column, reduced as the curve draws them.
struct ColumnRun {
    int x;
    // Readings, not rows: one row may hold several.
    std::size_t count;
    int first, low, high, last; // y
};

// Each shown sensor's points, the pixel columns walked once for all of them.
void PlanCurves(ChartPlan& plan, const ChartIndex& index, std::uint32_t sensorMask) {
    std::array<std::vector<ColumnRun>, kSensors> runs;
    std::array<std::size_t, kSensors> totals{};
    std::array<ChartRun, kSensors> column;
    const auto rows = static_cast<std::size_t>(plan.chartRowCount);
    const auto first = static_cast<std::size_t>(plan.firstRow);
    for (std::size_t row = 0; row < rows;) {
        const std::size_t end = NextColumnRow(plan, row, rows);
        // The index takes table rows, while `row` counts from the first one shown.
        index.Runs(first + row, first + end, column);
        const int x = PixelX(plan, row);
        for (std::size_t n = 0; n < kSensors; ++n) {
            const ChartRun& run = column[n];
            if (!(sensorMask & (1u << n)) || run.count == 0)
                continue;
            // The highest value is the highest point: the lowest y.
            const ColumnRun point{x,
                                  run.count,
                                  PixelY(plan, run.first),
                                  PixelY(plan, run.high),
                                  PixelY(plan, run.low),
                                  PixelY(plan, run.last)};
            std::vector<ColumnRun>& sensorRuns = runs[n];
            // Separate columns share an x only where PixelX clamps; their runs are joined, and the
            // earlier one's first point stays.
            if (!sensorRuns.empty() && sensorRuns.back().x == point.x) {
                ColumnRun& same = sensorRuns.back();
                same.count += point.count;
                same.low = std::min(same.low, point.low);
                same.high = std::max(same.high, point.high);
                same.last = point.last;
            } else {
                sensorRuns.push_back(point);
            }
            totals[n] += run.count;
        }
        row = end;
    }
    for (std::size_t n = 0; n < kSensors; ++n) {
        if (totals[n] < 2)
            continue;
        std::vector<ChartPoint>& curve = plan.curves[n];
        curve.reserve(runs[n].size() * 4);
        for (const ColumnRun& run : runs[n]) {
            curve.push_back({run.x, run.first});
            // Two or more readings end with their last point even if it equals the first, as in
            // the plan made from cells.
            if (run.count == 1)
                continue;
            // First, lowest, highest and last draw the same as all of them.
            if (run.low != run.first)
                curve.push_back({run.x, run.low});
            if (run.high != run.first && run.high != run.low)
                curve.push_back({run.x, run.high});
            curve.push_back({run.x, run.last});
        }
    }
}

} // namespace

ChartPlan PlanChart(int width, int height, const MeasurementStore& table, const ChartIndex& index,
                    int rowCount, int columns, std::uint32_t sensorMask, const ChartShown& shown) {
    // The index calls take no column count, so a different one is served from the cells.
    if (columns != MeasurementStore::kColumns)
        return PlanChartByReadingCells(width, height, table, rowCount, columns, sensorMask, shown);
    ChartPlan plan;
    PlanFrame(plan, width, height);
    PlanRows(plan, table, rowCount, shown);
    const auto first = static_cast<std::size_t>(plan.firstRow);
    // The rows were bounded by the table's count, so the index must be in step with it.
    plan.hasValues = index.Range(table, first, first + static_cast<std::size_t>(plan.chartRowCount),
                                 plan.minValue, plan.maxValue);
    PlanScalesAndLabels(plan, table, shown);
    if (!plan.hasValues)
        return plan;
    PlanCurves(plan, index, sensorMask);
    return plan;
}

int ValueY(const ChartPlan& plan, float value) {
    return PixelY(plan, value);
}

// Rows before the first one shown are placed on the vertical axis.
int RowX(const ChartPlan& plan, int row) {
    return PixelX(plan, static_cast<std::size_t>(std::max(0, row - plan.firstRow)));
}

bool InPlot(const ChartPlan& plan, int x, int y) {
    return x >= plan.chartOrigin.x && x <= plan.xAxisEnd.x && y >= plan.yAxisEnd.y &&
           y <= plan.chartOrigin.y;
}

double RowsAcross(int pixels, int xStep) {
    return double(pixels) * xStep / 50.0;
}

int RowAtX(const ChartPlan& plan, int x) {
    if (plan.chartRowCount <= 0 || x < plan.chartOrigin.x || x > plan.xAxisEnd.x)
        return -1;
    // Row r stands at column trunc(r / xStep * 50): take the nearest such row.
    const double offset = RowsAcross(x - plan.chartOrigin.x, plan.xStep);
    // The row at or before x; its right neighbour may be nearer, and a tie keeps the left one.
    // With xStep 10, 13 pixels from the axis is 2.6: row 2 stands at 10 and row 3 at 15, so row 3
    // is taken.
    auto row = static_cast<long long>(std::floor(offset));
    row = std::clamp<long long>(row, 0, plan.chartRowCount - 1);
    if (row + 1 < plan.chartRowCount &&
        std::abs(PixelX(plan, static_cast<std::size_t>(row + 1)) - x) <
            std::abs(PixelX(plan, static_cast<std::size_t>(row)) - x))
        ++row;
    // Past the last row by more than half a step: no row there.
    const double half = std::max(1.0, 25.0 / plan.xStep);
    // The limit is 25 pixels at xStep 1 and shrinks to 1 pixel from xStep 25 on, so closely packed
    // rows can still be hit.
    if (x - PixelX(plan, static_cast<std::size_t>(row)) > half)
        return -1;
    return plan.firstRow + static_cast<int>(row);
}

} // namespace dazod8o
