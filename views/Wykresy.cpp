/*
 * Turns the model's measurements into a plan of pixel positions, paints that plan into a bitmap
 * and copies the bitmap to the target. DrawPicture runs the planning and painting halves with the
 * model's own sensor mask; a caller running them separately should give both the same size and
 * mask, since the plan's positions hold for that size. Painting goes from background and grid
 * through labels and curves to the alarm limits, later layers covering earlier ones. Each curve is
 * stroked as a line or filled as bars, depending on how much it swings within single pixel
 * columns.
 */
#include "views/Wykresy.h"

#include "chart/ChartPlan.h"
#include "chart/ChartState.h"
#include "model/MeasurementModel.h"
#include "views/MeasurementTable.h" // CellText

#include <climits>
#include <optional>
#include <vector>
#include <wx/dcmemory.h>

using namespace dazod8o;

namespace {

const wxColour kGridGrey(192, 192, 192);

} // namespace

wxFont dazod8o::ChartFont() {
    return wxFont(10, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);
}

// The colour is packed as 0xRRGGBB: 0xFF8000 gives 255, 128, 0. The index is not checked here.
wxColour dazod8o::SensorColour(int index) {
    const std::uint32_t rgb = sensorColours[index];
    return wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

void Wykresy::DrawChart(wxDC& dc) {
    DrawChart(dc, ChartShown{});
}

void Wykresy::DrawChart(wxDC& dc, const ChartShown& shown) {
    const wxSize size = dc.GetSize();
    wxBitmap picture;
    ChartPlan plan;
    if (!DrawPicture(size, shown, false, picture, plan))
        return; // the target keeps what it shows
    wxMemoryDC memory(picture);
    dc.Blit(0, 0, size.x, size.y, &memory, 0, 0, wxCOPY);
}

bool Wykresy::DrawPicture(const wxSize& size, const ChartShown& shown, bool evenWithoutValues,
                          wxBitmap& picture, ChartPlan& plan) {
    if (!PlanPicture(size, shown, evenWithoutValues, model_.SensorMask(), plan))
        return false;
    DrawPlanned(size, plan, model_.SensorMask(), picture);
    return true;
}

bool Wykresy::PlanPicture(const wxSize& size, const ChartShown& shown, bool evenWithoutValues,
                          std::uint32_t mask, ChartPlan& plan) {
    // An empty size leaves `plan` untouched. A plan without values is still written, even when the
    // result is false.
    if (size.x <= 0 || size.y <= 0)
        return false;
    plan = PlanChart(size.x, size.y, model_.Store(), model_.Chart(), model_.RowsInUse(),
                     MeasurementStore::kColumns, mask, shown);
    return plan.hasValues || evenWithoutValues;
}

void Wykresy::DrawPlanned(const wxSize& size, const ChartPlan& plan, std::uint32_t mask,
                          wxBitmap& picture) {
    picture = wxBitmap(size.x, size.y);
    // The bitmap stays selected into this DC until the function returns; only then can the caller
    // select it into another.
    wxMemoryDC memory(picture);
    memory.SetBackgroundMode(wxTRANSPARENT);
    memory.SetPen(wxPen(kGridGrey, 2, wxPENSTYLE_SOLID));
    memory.SetBrush(*wxBLACK_BRUSH);
    memory.DrawRectangle(0, 0, size.x, size.y);
    memory.DrawLine(plan.chartOrigin.x, plan.chartOrigin.y, plan.xAxisEnd.x, plan.xAxisEnd.y);
    memory.DrawLine(plan.chartOrigin.x, plan.chartOrigin.y, plan.yAxisEnd.x, plan.yAxisEnd.y);

    memory.SetPen(wxPen(kGridGrey, 1, wxPENSTYLE_SOLID));
    for (int y : plan.horizontalLines)
        memory.DrawLine(50, y, plan.xAxisEnd.x, y);
    // y grows downwards, so the top is the origin less 50 pixels for each horizontal line: an
    // origin at 450 with 8 lines gives 50. DrawAlarmLimits computes the same top, so the two must
    // change together.
    const int top = plan.chartOrigin.y - 50 * plan.horizontalLineCount;
    for (int x : plan.verticalLines)
        memory.DrawLine(x, plan.chartOrigin.y, x, top);

    memory.SetTextForeground(*wxWHITE);
    memory.SetFont(ChartFont());
    memory.DrawText(wxT("'C"), plan.yAxisEnd.x - 10, plan.yAxisEnd.y - 20);
    memory.DrawText(CellText(plan.rowAxisTitle), plan.xAxisEnd.x - 50, plan.chartOrigin.y + 10);
    for (const ChartLabel& label : plan.rowLabels)
        memory.DrawText(CellText(label.text), label.x, label.y);
    for (const ChartLabel& label : plan.temperatureLabels)
        memory.DrawText(label.text, label.x, label.y);

    // The limits come after the curves so that their dashes and rings lie on top. A null settings
    // pointer means no limits are drawn.
    DrawSensorCurves(memory, plan, 8, mask);
    if (const AlarmSettings* limits = model_.AlarmLimits())
        DrawAlarmLimits(memory, plan, *limits, mask);
}

void Wykresy::DrawAlarmLimits(wxDC& dc, const ChartPlan& plan, const AlarmSettings& limits,
                              unsigned mask) {
    const int top = plan.chartOrigin.y - 50 * plan.horizontalLineCount;
    for (int n = 0; n < 8; ++n) {
        const SensorLimits& sensor = limits.sensors[n];
        if (!(mask & (1u << n)) || !sensor.On())
            continue;
        const wxColour colour = SensorColour(n);
        // Thin dashed lines at the limits, where they fall inside the plot.
        dc.SetPen(wxPen(colour, 1, wxPENSTYLE_LONG_DASH));
        for (const std::optional<int>& limit : {sensor.low, sensor.high}) {
            if (!limit)
                continue;
            // Limits are whole tenths of a degree: 255 becomes 25.5 before it is turned into a
            // pixel row.
            const int y = ValueY(plan, static_cast<float>(*limit) / 10.0f);
            if (y >= top && y <= plan.chartOrigin.y)
                dc.DrawLine(plan.chartOrigin.x, y, plan.xAxisEnd.x, y);
        }
        // Each point beyond a limit gets a small ring.
        const int above =
            sensor.high ? ValueY(plan, static_cast<float>(*sensor.high) / 10.0f) : INT_MIN;
        // INT_MIN and INT_MAX only fill in for a missing limit; the test below checks that the
        // limit exists before comparing.
        const int below =
            sensor.low ? ValueY(plan, static_cast<float>(*sensor.low) / 10.0f) : INT_MAX;
        // The dashed pen is replaced for the rings, and the transparent brush keeps them hollow so
        // the curve shows through.
        dc.SetPen(wxPen(colour, 1, wxPENSTYLE_SOLID));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        // A value above the high limit has the smaller y. The comparison is in pixels and strict:
        // with the high limit at y 200, a point at 199 gets a ring and one at 200 does not.
        for (const ChartPoint& point : plan.curves[n])
            if ((sensor.high && point.y < above) || (sensor.low && point.y > below))
                dc.DrawCircle(point.x, point.y, 3);
    }
}

void Wykresy::DrawSensorCurves(wxDC& dc, const ChartPlan& plan, int count, unsigned mask) {
    // Bit n of the mask stands for sensor n: mask 5 draws sensors 0 and 2.
    for (int index = 0; index < count && index < 8; ++index)
        if (mask & (1u << index))
            DrawSensorCurve(index, dc, plan);
}

void Wykresy::DrawSensorCurve(int sensorIndex, wxDC& dc, const ChartPlan& plan) {
    DrawCurve(dc, plan.curves[sensorIndex], SensorColour(sensorIndex));
}

void dazod8o::DrawCurveAsLine(wxDC& dc, const std::vector<ChartPoint>& curve,
                              const wxColour& colour) {
    if (curve.size() < 2)
        return;
    wxPen pen(colour, 2, wxPENSTYLE_SOLID);
    // Thousands of short segments: plain joins stroke several times faster.
    pen.SetJoin(wxJOIN_BEVEL);
    pen.SetCap(wxCAP_BUTT);
    dc.SetPen(pen);
    std::vector<wxPoint> points;
    points.reserve(curve.size());
    for (const ChartPoint& point : curve)
        points.emplace_back(point.x, point.y);
    dc.DrawLines(static_cast<int>(points.size()), points.data());
}

namespace {

// The points of a curve that share one pixel column.
struct CurveColumn {
    // Top and bottom are the extremes, first and last follow the curve's order. Points at y 30,
    // 12, 25 give top 12, bottom 30, first 30, last 25.
    int x, top, bottom, first, last;
};

// A column spanning this many pixels or more is a tall swing.
constexpr int kTallColumn = 4;

} // namespace

void dazod8o::DrawCurve(wxDC& dc, const std::vector<ChartPoint>& curve, const wxColour& colour) {
    if (curve.size() < 2)
        return;
    std::vector<CurveColumn> columns;
    std::size_t tall = 0;
    for (const ChartPoint& point : curve) {
        // Only consecutive points with the same x are merged, so the points must come ordered by
        // x. A column's height is final once the next one starts, which is when it is counted as
        // tall; the last column is counted after the loop.
        if (columns.empty() || columns.back().x != point.x) {
            if (!columns.empty())
                tall += columns.back().bottom - columns.back().top >= kTallColumn;
            columns.push_back({point.x, point.y, point.y, point.y, point.y});
            continue;
        }
        CurveColumn& column = columns.back();
        column.top = std::min(column.top, point.y);
        column.bottom = std::max(column.bottom, point.y);
        column.last = point.y;
    }
    tall += columns.back().bottom - columns.back().top >= kTallColumn;
    // Cairo builds the outline of a wide line point by point: with tall
    // swings in most columns that dominates the redraw. Bars make the same
    // picture, one fill for the whole curve.
    if (tall * 2 < columns.size()) {
        DrawCurveAsLine(dc, curve, colour);
        return;
    }
    std::vector<wxPoint> corners;
    std::vector<int> counts;
    corners.reserve(columns.size() * 4);
    std::vector<wxPoint> joins; // between columns further apart than a pixel
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const CurveColumn& column = columns[i];
        int top = column.top, bottom = column.bottom;
        if (i > 0) {
            const CurveColumn& before = columns[i - 1];
            // Without this stretch, neighbouring bars at different heights would leave a break in
            // the curve. A column spanning 10 to 20 after a last point at 40 becomes a bar from 10
            // to 40.
            if (column.x - before.x <= 1) {
                // The step from the last point before reaches into this bar.
                top = std::min(top, before.last);
                bottom = std::max(bottom, before.last);
            } else {
                // Each gap adds exactly two points, its start and its end; the loop at the end
                // relies on these pairs.
                joins.emplace_back(before.x, before.last);
                joins.emplace_back(column.x, column.first);
            }
        }
        // A 2-pixel line at x covers the pixels x - 1 and x.
        corners.emplace_back(column.x - 1, top);
        // All bars run round their corners in the same direction, so under the winding rule
        // overlaps add up instead of cancelling out.
        corners.emplace_back(column.x + 1, top);
        corners.emplace_back(column.x + 1, bottom);
        corners.emplace_back(column.x - 1, bottom);
        counts.push_back(4);
    }
    // An outline would widen each bar beyond its two pixels.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(colour));
    // Neighbouring bars overlap by a pixel: every covered pixel is filled.
    dc.DrawPolyPolygon(static_cast<int>(counts.size()), counts.data(), corners.data(), 0, 0,
                       wxWINDING_RULE);
    // The fill left a transparent pen, so the joins need a pen of their own, as wide as the bars.
    if (!joins.empty()) {
        wxPen pen(colour, 2, wxPENSTYLE_SOLID);
        pen.SetCap(wxCAP_BUTT);
        dc.SetPen(pen);
        for (std::size_t i = 0; i + 1 < joins.size(); i += 2)
            dc.DrawLine(joins[i], joins[i + 1]);
    }
}
