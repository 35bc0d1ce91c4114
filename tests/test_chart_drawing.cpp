// The chart's curves drawn the fast way against the plain 2-pixel line they
// stand for. The tolerance: every pixel of ink the line draws has ink of the
// fast picture within one pixel (in x and y), and the reverse. Ink is any
// pixel brighter than the black background, each sensor drawn on its own.
#include "ChartTestSupport.h"

#include "views/Wykresy.h"

#include <cmath>
#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

using namespace dazod8o;

namespace {

// Both the bitmaps and the plans use this size, so the planned points fall inside the picture.
constexpr int kWidth = 800, kHeight = 500;

// Draws one curve on black, by the plain line or by the fast way, so that the two pictures differ
// in the drawing method only. The inner block releases the bitmap before it is converted.
wxImage Drawn(const std::vector<ChartPoint>& curve, const wxColour& colour, bool asLine) {
    wxBitmap picture(kWidth, kHeight);
    {
        wxMemoryDC dc(picture);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        if (asLine)
            DrawCurveAsLine(dc, curve, colour);
        else
            DrawCurve(dc, curve, colour);
    }
    return picture.ConvertToImage();
}

// Points outside the picture count as no ink, so Unmatched may look one pixel past the edges. The
// three channels have to add up to more than 90: (30, 30, 30) is still background.
bool Ink(const wxImage& image, int x, int y) {
    return x >= 0 && y >= 0 && x < image.GetWidth() && y < image.GetHeight() &&
           image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y) > 90;
}

// Pixels of ink in `a` with no ink of `b` within one pixel.
int Unmatched(const wxImage& a, const wxImage& b) {
    // The `near` flag ends both inner loops at the first match. The result is one-sided: ink that
    // only `b` has goes unnoticed, so callers run it both ways.
    int unmatched = 0;
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x) {
            if (!Ink(a, x, y))
                continue;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx)
                    near = Ink(b, x + dx, y + dy);
            unmatched += !near;
        }
    return unmatched;
}

int InkCount(const wxImage& image) {
    int count = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            count += Ink(image, x, y);
    return count;
}

bool SamePixels(const wxImage& a, const wxImage& b) {
    // Sizes are compared first, which keeps the byte comparison inside both buffers; an image has
    // three bytes a pixel.
    return a.GetSize() == b.GetSize() &&
           std::equal(a.GetData(), a.GetData() + a.GetWidth() * a.GetHeight() * 3, b.GetData());
}

// The value comes from a plain function pointer, so the lambdas in the tables of cases must not
// capture anything.
MeasurementStore Table(int rows, double (*value)(int)) {
    MeasurementStore table;
    for (int row = 0; row < rows; ++row)
        Append(table, DeviceRow(row, value(row)));
    return table;
}

} // namespace

TEST(ChartDrawing, DenseCurvesDrawTheLinesPictureWithinAPixel) {
    const struct {
        const char* name;
        int rows;
        double (*value)(int);
        ChartShown shown;
    } cases[] = {
        {"a swing every 628 rows",
         200000,
         [](int row) { return 20 + 5 * std::sin(row / 100.0); },
         {}},
        {"the same, zoomed",
         200000,
         [](int row) { return 20 + 5 * std::sin(row / 100.0); },
         {50000, 90000, false}},
        {"noisy",
         20000,
         [](int row) { return 20 + (row * 7919 % 41) / 10.0 + (row % 5000 < 20 ? 9 : 0); },
         {}},
        {"day and night with gaps",
         100000,
         [](int row) { return row % 3000 < 40 ? -30.0 : 15 + 8 * std::sin(row / 30.0); },
         {}},
    };
    // Even the zoomed case puts 40,000 rows across 800 pixels, at least 50 to a column, so many
    // values share each x.
    for (const auto& c : cases) {
        const MeasurementStore table = Table(c.rows, c.value);
        const ChartPlan plan = PlanChart(kWidth, kHeight, table, c.rows, 10, 0xFF, c.shown);
        for (int n = 0; n < 8; ++n) {
            const wxImage line = Drawn(plan.curves[n], SensorColour(n), true);
            const wxImage fast = Drawn(plan.curves[n], SensorColour(n), false);
            // Two blank pictures would match perfectly, so there has to be enough ink to compare.
            ASSERT_GT(InkCount(line), 1000) << c.name;
            // This direction finds parts of the line that the fast picture lost; the next finds
            // ink it added where the line has none.
            EXPECT_EQ(Unmatched(line, fast), 0) << c.name << ", sensor " << n + 1;
            EXPECT_EQ(Unmatched(fast, line), 0) << c.name << ", sensor " << n + 1;
            if (c.rows == 200000) { // drawn as bars indeed, not as the line again
                EXPECT_FALSE(SamePixels(line, fast)) << c.name;
            }
        }
    }
}

TEST(ChartDrawing, SmoothCurvesStayTheSamePixels) {
    const struct {
        const char* name;
        int rows;
        double (*value)(int);
    } cases[] = {
        {"a slow wave", 300000, [](int row) { return 21.5 + 3 * std::sin(row / 20000.0); }},
        {"a step", 5000, [](int row) { return row < 2500 ? 18.0 : 26.5; }},
        {"ten rising values", 10, [](int row) { return 20.0 + row; }},
    };
    // Here no tolerance is allowed. Where neighbouring values lie close together or points are
    // few, the fast way has to give the plain line's exact bytes: the slow wave moves by at most
    // 0.00015 a row, and the last case has ten points.
    for (const auto& c : cases) {
        const MeasurementStore table = Table(c.rows, c.value);
        const ChartPlan plan = PlanChart(kWidth, kHeight, table, c.rows, 10, 0xFF);
        for (int n = 0; n < 8; ++n)
            EXPECT_TRUE(SamePixels(Drawn(plan.curves[n], SensorColour(n), true),
                                   Drawn(plan.curves[n], SensorColour(n), false)))
                << c.name << ", sensor " << n + 1;
    }
}
