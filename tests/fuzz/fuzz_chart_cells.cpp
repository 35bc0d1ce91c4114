// Any cell text through the chart's value reader, and a small table of such
// cells through the whole chart plan, zoomed into some of its rows: the plan
// from the kept readings must be the plan from reading every cell. The same
// table leaves as CSV, and the row under every pixel column is a shown row.
// Every cell is given back byte for byte, whether its row was kept as numbers
// or as text.
#include "chart/ChartPlan.h"
#include "store/CsvFile.h"
#include "store/MeasurementStore.h"
#include "tests/ChartTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace dazod8o;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (int sensor = 1; sensor <= 8; ++sensor) {
        float value = 0;
        if (ReadSensorValue(text, sensor, value) == SensorReading::Value && !std::isfinite(value))
            std::abort();
    }
    // Cells split at '|', ten to a row.
    MeasurementStore table;
    std::size_t row = 0;
    int col = 0;
    table.AppendRows(1);
    std::vector<std::string_view> given;
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t end = std::min(text.find('|', at), text.size());
        given.push_back(std::string_view(text).substr(at, end - at));
        table.SetCell(row, col, given.back());
        at = end + 1;
        if (++col == MeasurementStore::kColumns) {
            col = 0;
            table.AppendRows(1);
            ++row;
        }
    }
    std::string line(text.size() + 200, '\0');
    for (std::size_t r = 0; r * MeasurementStore::kColumns < given.size(); ++r) {
        std::string expected;
        for (int c = 0; c < MeasurementStore::kColumns; ++c) {
            const std::size_t i = r * MeasurementStore::kColumns + static_cast<std::size_t>(c);
            const std::string_view cell = i < given.size() ? given[i] : std::string_view();
            if (table.Cell(r, c) != cell)
                std::abort();
            expected.append(cell).push_back(';');
        }
        const std::size_t written = table.WriteRow(r, ';', line.data(), line.size());
        if (std::string_view(line.data(), written) != expected)
            std::abort();
    }
    const int width = size ? 40 + data[0] % 900 : 800;
    const int height = size > 1 ? 40 + data[1] % 700 : 500;
    const int rows = static_cast<int>(table.RowCount());
    ChartShown shown;
    if (size > 3 && data[2] % 2) {
        shown.first = data[2] % (rows + 2);
        shown.end = data[3] % (rows + 3) - 1;
        shown.timeAxis = data[3] % 2;
    }
    const ChartPlan plan = PlanChart(width, height, table, rows, 10, 0xFF, shown);
    if (plan.xStep < 1 || !(plan.yStep > 0) || !std::isfinite(plan.yStep))
        std::abort();
    if (plan.firstRow < 0 || plan.chartRowCount < 0 || plan.firstRow + plan.chartRowCount > rows)
        std::abort();
    for (int x = 0; x < width; ++x) {
        const int row = RowAtX(plan, x);
        if (row != -1 && (row < plan.firstRow || row >= plan.firstRow + plan.chartRowCount))
            std::abort();
    }
    const std::string csv = BuildCsvFile(table, rows);
    if (csv.find("numer,czas,") != 0)
        std::abort();
    const ChartPlan cells = PlanChartByReadingCells(width, height, table, rows, 10, 0xFF, shown);
    if (std::memcmp(&plan.minValue, &cells.minValue, sizeof(float)) != 0 ||
        std::memcmp(&plan.maxValue, &cells.maxValue, sizeof(float)) != 0 ||
        plan.hasValues != cells.hasValues || plan.xStep != cells.xStep ||
        plan.temperatureLabels.size() != cells.temperatureLabels.size())
        std::abort();
    for (std::size_t n = 0; n < 8; ++n) {
        if (plan.curves[n].size() != cells.curves[n].size())
            std::abort();
        for (std::size_t i = 0; i < plan.curves[n].size(); ++i)
            if (plan.curves[n][i].x != cells.curves[n][i].x ||
                plan.curves[n][i].y != cells.curves[n][i].y)
                std::abort();
    }
    return 0;
}
