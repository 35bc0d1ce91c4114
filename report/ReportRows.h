// What the figures and the drawing share: reading a row's values once, and
// the figures computed with a way to give up.
#pragma once

#include "chart/ChartIndex.h"
#include "report/Report.h"

#include <utility>
#include <vector>

namespace dazod8o {

class RowReader {
public:
    explicit RowReader(const MeasurementStore& rows);
    void Read(std::size_t row);
    // The sensor's (0..7) first value in the row read last.
    bool Value(int sensor, float& value) const {
        const auto s = static_cast<std::size_t>(sensor);
        if (values_.count[s] == 0)
            return false;
        value = values_.values[s][0];
        return true;
    }

private:
    const MeasurementStore& rows_;
    SensorValues values_;
};

ReportMoment MomentOf(const ReportRequest& request, std::size_t row);
// False when `progress` gave up; it is told shares up to `progressShare`.
bool ComputeFiguresInto(const ReportRequest& request, ReportFigures& figures,
                        const ReportProgress& progress, double progressShare);

} // namespace dazod8o
