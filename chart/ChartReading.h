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
class SensorNames;
struct ChartPlan;

struct HoverLine {
    std::string text;
    int sensor = -1; // 0..7: drawn in that sensor's colour
    // UTF-8, shown after "Tn" where the site named the sensor (the text is
    // Latin-1 and cannot carry every name).
    std::string name;
};

// The box's lines for a row: its "N:" and "Time:" fields, then the value of
// each shown sensor as its curve takes it, with its name where it has one.
std::vector<HoverLine> HoverLines(const MeasurementStore& table, const ChartIndex& index, int row,
                                  std::uint32_t sensorMask, const SensorNames* names = nullptr);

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
// Those figures as the box shows them, each sensor with its name where it has
// one.
std::string FiguresText(const ChartPlan& plan, const std::vector<SensorFigures>& figures,
                        const SensorNames* names = nullptr);
// "T3", or "T3 zamrażarka" for a named sensor 2 (UTF-8).
std::string SensorLabel(int sensor, const SensorNames* names);

// The title of a saved chart picture: the rows shown as the table numbers
// them and, where both are known, when the first and the last arrived.
std::string PictureTitle(const ChartPlan& plan, const ReceiptTime* first, const ReceiptTime* last);

} // namespace dazod8o
