// Tables built cell by cell in the tests, planned as the program plans them:
// with the chart's index read from the table's rows.
#pragma once

#include "chart/ChartIndex.h"
#include "chart/ChartPlan.h"
#include "chart/ChartReading.h"
#include "store/MeasurementStore.h"

#include <array>
#include <cstdio>
#include <string>

namespace dazod8o {

inline ChartIndex IndexOf(const MeasurementStore& table) {
    ChartIndex index;
    index.Rebuild(table);
    return index;
}

inline ChartPlan PlanChart(int width, int height, const MeasurementStore& table, int rowCount,
                           int columns, std::uint32_t mask, const ChartShown& shown = {}) {
    return PlanChart(width, height, table, IndexOf(table), rowCount, columns, mask, shown);
}

inline std::vector<HoverLine> HoverLines(const MeasurementStore& table, int row,
                                         std::uint32_t mask) {
    return HoverLines(table, IndexOf(table), row, mask);
}

inline std::vector<SensorFigures> FiguresOfShownRows(const MeasurementStore& table,
                                                     const ChartPlan& plan, std::uint32_t mask) {
    return FiguresOfShownRows(IndexOf(table), plan, mask);
}

// A row as the device sends it: sensor n reads base + n / 2.
inline std::array<std::string, 10> DeviceRow(int number, double base) {
    std::array<std::string, 10> cells;
    char text[32];
    cells[0] = "N:" + std::to_string(number);
    cells[1] = "Time:12:00:00";
    for (int n = 1; n <= 8; ++n) {
        std::snprintf(text, sizeof text, "T%d=%+.1fC", n, base + n / 2.0);
        cells[static_cast<std::size_t>(n + 1)] = text;
    }
    return cells;
}

inline void Append(MeasurementStore& table, const std::array<std::string, 10>& cells) {
    std::array<bool, 10> present;
    present.fill(true);
    table.AppendRows(1);
    table.SetCells(table.RowCount() - 1, cells, present);
}

} // namespace dazod8o
