// Everything the chart shows, worked out from the table before any drawing:
// grid, scales, value range and the curves' pixel points.
#pragma once

#include "readings/Reading.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dazod8o {

class ChartIndex;
class MeasurementStore;

struct ChartPoint {
    int x, y;
};

struct ChartLabel {
    std::string text;
    int x, y;
    int row = -1; // the row a label of the measurement scale stands for
};

// Which rows the chart shows, and what labels its horizontal scale.
struct ChartShown {
    int first = 0;
    int end = -1;          // one past the last row shown; -1: the last row in use
    bool timeAxis = false; // the rows' "Time:" fields in place of their numbers
};

struct ChartPlan {
    int width = 0, height = 0;
    ChartPoint yAxisEnd{}, chartOrigin{}, xAxisEnd{};
    int horizontalLineCount = 0, verticalLineCount = 0;
    std::vector<int> horizontalLines; // y of each
    std::vector<int> verticalLines;   // x of each; they end at the topmost horizontal line
    int firstRow = 0;                 // the first row shown: it stands at the vertical axis
    int chartRowCount = 0;            // the rows shown
    float minValue = -300, maxValue = -300;
    bool hasValues = false;
    int xStep = 1;
    float yStep = 1;
    std::string rowAxisTitle = "nr.pomiaru";
    std::vector<ChartLabel> rowLabels;         // measurement scale
    std::vector<ChartLabel> temperatureLabels; // only with values
    // Pixel polyline of each shown sensor, in table order. Points that fall on
    // the same pixel column are reduced to the ones that shape the line there.
    std::array<std::vector<ChartPoint>, 8> curves;
};

// The plan of the first `rowCount` rows (those of them `shown` names), from
// the index of the table's readings (`columns` is the table's column count).
ChartPlan PlanChart(int width, int height, const MeasurementStore& table, const ChartIndex& index,
                    int rowCount, int columns, std::uint32_t sensorMask,
                    const ChartShown& shown = {});
// The same by reading every cell of the rows again: slow, and the measure of
// the fast one in the tests and benchmarks.
ChartPlan PlanChartByReadingCells(int width, int height, const MeasurementStore& table,
                                  int rowCount, int columns, std::uint32_t sensorMask,
                                  const ChartShown& shown = {});

// How many rows a run of pixels spans along the row axis at label step
// `xStep` (each step takes 50 pixels).
double RowsAcross(int pixels, int xStep);
// The row whose point lies nearest to pixel column `x` of the plot, or -1
// when `x` is off the plot or no row shown is that near.
int RowAtX(const ChartPlan& plan, int x);
// The pixel column of a shown row's points.
int RowX(const ChartPlan& plan, int row);
// The pixel row of a value, as the curves place it.
int ValueY(const ChartPlan& plan, float value);
// Whether a point lies in the plot area, between the axes' ends.
bool InPlot(const ChartPlan& plan, int x, int y);

// The time a row's "Time:" field holds, without its marker; empty when the
// row has none.
std::string RowTime(const MeasurementStore& table, std::size_t row);

} // namespace dazod8o
