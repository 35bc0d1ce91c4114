// Any cell text through the chart's value reader, and a small table of such
// cells through the whole chart plan.
#include "chart/ChartPlan.h"
#include "uart/MeasurementStore.h"

#include <cmath>
#include <cstdlib>
#include <string>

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
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t end = std::min(text.find('|', at), text.size());
        table.SetCell(row, col, std::string_view(text).substr(at, end - at));
        at = end + 1;
        if (++col == MeasurementStore::kColumns) {
            col = 0;
            table.AppendRows(1);
            ++row;
        }
    }
    const int width = size ? 40 + data[0] % 900 : 800;
    const int height = size > 1 ? 40 + data[1] % 700 : 500;
    const ChartPlan plan =
        PlanChart(width, height, table, static_cast<int>(table.RowCount()), 10, 0xFF);
    if (plan.xStep < 1 || !(plan.yStep > 0) || !std::isfinite(plan.yStep))
        std::abort();
    return 0;
}
