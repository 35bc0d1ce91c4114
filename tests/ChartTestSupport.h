// Tables built cell by cell in the tests, planned as the program plans them:
// with the chart's index read from the table's rows.
#pragma once

#include "chart/ChartIndex.h"
#include "chart/ChartPlan.h"
#include "chart/ChartReading.h"
#include "store/MeasurementStore.h"

namespace dazod8o {

inline ChartIndex IndexOf(const MeasurementStore& table) {
    ChartIndex index;
    index.Rebuild(table);
    return index;
}

inline ChartPlan PlanChart(int width, int height, const MeasurementStore& table, int rowCount,
                           int columns, std::uint32_t sensorMask, const ChartShown& shown = {}) {
    return PlanChart(width, height, table, IndexOf(table), rowCount, columns, sensorMask, shown);
}

inline std::vector<HoverLine> HoverLines(const MeasurementStore& table, int row,
                                         std::uint32_t sensorMask) {
    return HoverLines(table, IndexOf(table), row, sensorMask);
}

inline std::vector<SensorFigures>
FiguresOfShownRows(const MeasurementStore& table, const ChartPlan& plan, std::uint32_t sensorMask) {
    return FiguresOfShownRows(IndexOf(table), plan, sensorMask);
}

} // namespace dazod8o
