// The temperature chart: the table's measurements as up to eight curves.
#pragma once

#include "alarms/AlarmSettings.h"

#include "chart/ChartPlan.h"

#include <vector>
#include <wx/colour.h>
#include <wx/font.h>

class wxBitmap;
class wxDC;
class wxSize;

namespace dazod8o {
// Sensor `index`'s (0..7) curve colour.
wxColour SensorColour(int index);
// The chart's text font.
wxFont ChartFont();

// A sensor's curve as one 2-pixel line through its points: the plain way,
// and the measure of DrawCurve.
void DrawCurveAsLine(wxDC& dc, const std::vector<ChartPoint>& curve, const wxColour& colour);
// The same curve. Where most pixel columns hold a tall swing (a long history
// of days and nights), each column is filled as a 2-pixel bar instead, which
// draws the same picture within a pixel many times faster; otherwise the
// line itself.
void DrawCurve(wxDC& dc, const std::vector<ChartPoint>& curve, const wxColour& colour);
} // namespace dazod8o

namespace dazod8o {
class MeasurementModel;
}

class Wykresy {
public:
    // Draws the rows, the shown sensors and the limits of `model`.
    explicit Wykresy(const dazod8o::MeasurementModel& model) : model_(model) {}
    virtual ~Wykresy() = default;
    // Draws the whole chart off-screen and copies it to `dc` in one go; with
    // no value in the table nothing is copied.
    void DrawChart(wxDC& dc);
    // The same for the rows `shown` names.
    void DrawChart(wxDC& dc, const dazod8o::ChartShown& shown);
    // Draws the chart of the rows `shown` names into `picture`, `size` pixels,
    // and gives its plan. False when there is nothing to copy: no value in
    // those rows, unless `evenWithoutValues` asks for the empty grid then.
    bool DrawPicture(const wxSize& size, const dazod8o::ChartShown& shown, bool evenWithoutValues,
                     wxBitmap& picture, dazod8o::ChartPlan& plan);
    // The two halves of that: the plan of the sensors in `mask` (false when
    // there is nothing to draw), and its picture with the sensors in `mask`.
    bool PlanPicture(const wxSize& size, const dazod8o::ChartShown& shown, bool evenWithoutValues,
                     std::uint32_t mask, dazod8o::ChartPlan& plan);
    void DrawPlanned(const wxSize& size, const dazod8o::ChartPlan& plan, std::uint32_t mask,
                     wxBitmap& picture);

private:
    void DrawSensorCurves(wxDC& dc, const dazod8o::ChartPlan& plan, int count, unsigned mask);
    void DrawSensorCurve(int sensorIndex, wxDC& dc, const dazod8o::ChartPlan& plan);
    // Each shown sensor's alarm limits as dashed lines in its colour, and
    // rings on its points beyond them.
    void DrawAlarmLimits(wxDC& dc, const dazod8o::ChartPlan& plan,
                         const dazod8o::AlarmSettings& limits, unsigned mask);

    const dazod8o::MeasurementModel& model_;
};
