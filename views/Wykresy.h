// The temperature chart: the table's measurements as up to eight curves.
#pragma once

#include "alarms/AlarmSettings.h"

#include "chart/ChartPlan.h"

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
} // namespace dazod8o

class Wykresy {
public:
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

private:
    void DrawSensorCurves(wxDC& dc, const dazod8o::ChartPlan& plan, int count, unsigned mask);
    void DrawSensorCurve(int sensorIndex, wxDC& dc, const dazod8o::ChartPlan& plan);
    // Each shown sensor's alarm limits as dashed lines in its colour, and
    // rings on its points beyond them.
    void DrawAlarmLimits(wxDC& dc, const dazod8o::ChartPlan& plan,
                         const dazod8o::AlarmSettings& limits, unsigned mask);
};
