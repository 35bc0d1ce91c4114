// Values read off the chart: the box under the mouse and the figures of the
// rows shown.
#pragma once

#include "readings/Reading.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dazod8o {

class ChartIndex;
class MeasurementStore;
struct ChartPlan;

struct HoverLine {
    std::string text;
    int sensor = -1; // 0..7: drawn in that sensor's colour
};

// The box's lines for a row: its "N:" and "Time:" fields, then the value of
// each shown sensor as its curve takes it.
std::vector<HoverLine> HoverLines(const MeasurementStore& table, const ChartIndex& index, int row,
                                  std::uint32_t sensorMask);

struct SensorFigures {
    int sensor = 0; // 0..7
    std::size_t count = 0;
    float low = 0, high = 0;
    double mean = 0;
};

// Lowest, highest, mean and count of each shown sensor's readings over the
// rows the plan shows.
std::vector<SensorFigures> FiguresOfShownRows(const ChartIndex& index, const ChartPlan& plan,
                                              std::uint32_t sensorMask);
// Those figures as the box shows them.
std::string FiguresText(const ChartPlan& plan, const std::vector<SensorFigures>& figures);

// The title of a saved chart picture: the rows shown as the table numbers
// them and, where both are known, when the first and the last arrived.
std::string PictureTitle(const ChartPlan& plan, const ReceiptTime* first, const ReceiptTime* last);

} // namespace dazod8o
