// The temperature chart: the table's measurements as up to eight curves.
#pragma once

namespace dazod8o {
struct ChartPlan;
}
class wxDC;

class Wykresy {
public:
    virtual ~Wykresy() = default;
    // Draws the whole chart off-screen and copies it to `dc` in one go; with
    // no value in the table nothing is copied.
    void DrawChart(wxDC& dc);

private:
    void DrawSensorCurves(wxDC& dc, const dazod8o::ChartPlan& plan, int count, unsigned mask);
    void DrawSensorCurve(int sensorIndex, wxDC& dc, const dazod8o::ChartPlan& plan);
};
