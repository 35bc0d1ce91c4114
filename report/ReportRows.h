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

// Whether the link was gone between two rows' times (local ms), for rows
// taken in the order of their times: each gap is looked at about once.
class GapWalk {
public:
    explicit GapWalk(const std::vector<ReportGap>& gaps);
    bool Between(std::int64_t fromMs, std::int64_t toMs);

private:
    std::vector<std::pair<std::int64_t, std::int64_t>> gaps_; // by start
    std::size_t next_ = 0;
};

ReportMoment MomentOf(const ReportRequest& request, std::size_t row);
// False when `progress` gave up; it is told shares up to `progressShare`.
bool ComputeFiguresInto(const ReportRequest& request, ReportFigures& figures,
                        const ReportProgress& progress, double progressShare);

} // namespace dazod8o
