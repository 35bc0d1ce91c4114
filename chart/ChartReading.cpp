/*
 * Turns the chart's plan and the readings' index into the words and figures shown beside the
 * curves. For the row under the mouse, HoverLines mixes cell text from the table with values from
 * the index. For the rows shown, FiguresOfShownRows gathers numbers from the index alone, and
 * FiguresText then words them, taking each sensor's label from SensorLabel. Bit n of a sensor mask
 * stands for sensor n, which the user sees as T(n+1): mask 5 gives T1 and T3. Nothing is kept
 * between calls.
 */
#include "chart/ChartReading.h"

#include "chart/ChartIndex.h"
#include "chart/ChartPlan.h"
#include "store/MeasurementStore.h"

#include "readings/ReceiptText.h"
#include "readings/SensorNames.h"

#include <cstdio>

namespace dazod8o {

namespace {

// A cell holding just its marker counts as empty: "Time:" gives "Time: brak". A filled cell comes
// back whole, marker included.
std::string FieldOrNone(const MeasurementStore& table, std::size_t row, int col,
                        const char* marker) {
    std::string cell = table.Cell(row, col);
    if (cell.empty() || cell == marker)
        return std::string(marker) + " brak";
    return cell;
}

} // namespace

std::vector<HoverLine> HoverLines(const MeasurementStore& table, const ChartIndex& index, int row,
                                  std::uint32_t sensorMask, const SensorNames* names) {
    std::vector<HoverLine> lines;
    // RowAtX answers -1 when no row is near, and that ends here as an empty list, as does a row
    // past the table's end.
    if (row < 0 || static_cast<std::size_t>(row) >= table.RowCount())
        return lines;
    const auto at = static_cast<std::size_t>(row);
    // Sensor -1 ties a line to no curve. These two lines come first for every valid row, even with
    // an empty mask.
    lines.push_back({FieldOrNone(table, at, 0, "N:"), -1, {}});
    lines.push_back({FieldOrNone(table, at, 1, "Time:"), -1, {}});
    for (int n = 0; n < kSensors; ++n) {
        if (!(sensorMask & (1u << n)))
            continue;
        float value = 0;
        std::string text = "T" + std::to_string(n + 1) + ": ";
        // The box's lines are Latin-1, as the table's cells: "\xB0" is the degree sign.
        text += index.FirstOfRow(n, at, value) ? ReadingText(value) + " \xB0"
                                                                      "C"
                                               : "brak";
        lines.push_back({text, n, names ? names->Name(n) : std::string()});
    }
    return lines;
}

std::vector<SensorFigures> FiguresOfShownRows(const ChartIndex& index, const ChartPlan& plan,
                                              std::uint32_t sensorMask) {
    std::vector<SensorFigures> figures;
    const auto first = static_cast<std::size_t>(plan.firstRow);
    // One past the last row shown: firstRow 10 with 5 rows gives 10 and 15, so row 14 is the last.
    const std::size_t end = first + static_cast<std::size_t>(plan.chartRowCount);
    for (int n = 0; n < kSensors; ++n) {
        if (!(sensorMask & (1u << n)))
            continue;
        SensorFigures sensor;
        sensor.sensor = n;
        const ChartRun run = index.Run(n, first, end);
        sensor.count = run.count;
        // With no readings the mean would be 0 / 0. The entry is still added, its figures left at
        // 0, and FiguresText goes by the count.
        if (run.count > 0) {
            sensor.low = run.low;
            sensor.high = run.high;
            sensor.mean = index.Sum(n, first, end) / double(run.count);
        }
        figures.push_back(sensor);
    }
    return figures;
}

std::string SensorLabel(int sensor, const SensorNames* names) {
    std::string label = "T" + std::to_string(sensor + 1);
    if (names && !names->Name(sensor).empty())
        label += " " + names->Name(sensor);
    return label;
}

std::string FiguresText(const ChartPlan& plan, const std::vector<SensorFigures>& figures,
                        const SensorNames* names) {
    char line[240]; // a name takes up to kMaxSensorNameBytes
    // Numbered as the table numbers its rows: from 1.
    std::snprintf(line, sizeof line, "Pomiary nr %d – %d (%d)\n", plan.firstRow + 1,
                  plan.firstRow + plan.chartRowCount, plan.chartRowCount);
    // Copied out because the buffer is used again for each sensor below.
    std::string text = line;
    // No entries means that the mask chose no sensor, not that readings are lacking.
    if (figures.empty())
        return text + "\nŻaden czujnik nie jest pokazany.";
    for (const SensorFigures& sensor : figures) {
        if (sensor.count == 0) {
            std::snprintf(line, sizeof line, "\n%s: brak odczytów",
                          SensorLabel(sensor.sensor, names).c_str());
        } else {
            std::snprintf(line, sizeof line,
                          "\n%s: najniższa %s °C, najwyższa %s °C, średnia %.2f °C, "
                          "odczytów %zu",
                          SensorLabel(sensor.sensor, names).c_str(),
                          ReadingText(sensor.low).c_str(), ReadingText(sensor.high).c_str(),
                          sensor.mean, sensor.count);
        }
        text += line;
    }
    return text;
}

std::string PictureTitle(const ChartPlan& plan, const ReceiptTime* first, const ReceiptTime* last) {
    char line[80];
    std::snprintf(line, sizeof line, "Pomiary nr %d – %d (%d)", plan.firstRow + 1,
                  plan.firstRow + plan.chartRowCount, plan.chartRowCount);
    std::string title = line;
    // Both times are needed, so a null for either leaves the title with the row numbers only.
    if (first && last) {
        // To the second: the milliseconds say nothing on a picture.
        const auto seconds = [](const ReceiptTime& time) {
            const std::string text = ReceiptSpreadsheetText(time);
            // Without a '.', find gives npos and the whole text stays.
            return text.substr(0, text.find('.'));
        };
        title += ", odebrane " + seconds(*first) + " – " + seconds(*last);
    }
    return title;
}

} // namespace dazod8o
