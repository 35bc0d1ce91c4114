// The program's pictures, drawn in code: the fourteen toolbar pictures and
// the program icon. The generator writes them to files, and the program draws
// its own copy of any picture it cannot find on disk.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace dazod8o {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

constexpr Rgba kClear{0, 0, 0, 0};

inline Rgba Solid(std::uint32_t rgb) {
    return Rgba{std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb), 255};
}

class Canvas {
public:
    Canvas(int w, int h) : w_(w), h_(h), px_(std::size_t(w * h), kClear) {}
    int Width() const { return w_; }
    int Height() const { return h_; }
    Rgba At(int x, int y) const { return px_[std::size_t(y * w_ + x)]; }
    void Set(int x, int y, Rgba c) {
        if (x >= 0 && y >= 0 && x < w_ && y < h_)
            px_[std::size_t(y * w_ + x)] = c;
    }
    void Rect(int x0, int y0, int x1, int y1, Rgba c) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                Set(x, y, c);
    }
    void Frame(int x0, int y0, int x1, int y1, Rgba c) {
        for (int x = x0; x <= x1; ++x) {
            Set(x, y0, c);
            Set(x, y1, c);
        }
        for (int y = y0; y <= y1; ++y) {
            Set(x0, y, c);
            Set(x1, y, c);
        }
    }
    // Pixels whose centre lies within [inner, outer] of (cx, cy), optionally
    // only between two angles (degrees, counter-clockwise from +x, y up).
    void Ring(double cx, double cy, double inner, double outer, Rgba c, double from = 0,
              double to = 360) {
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                double dx = x + 0.5 - cx, dy = cy - (y + 0.5);
                double d = std::sqrt(dx * dx + dy * dy);
                double angle = std::atan2(dy, dx) * 180.0 / 3.14159265358979323846;
                if (angle < 0)
                    angle += 360;
                if (d >= inner && d <= outer && angle >= from && angle <= to)
                    Set(x, y, c);
            }
    }
    void Disc(double cx, double cy, double r, Rgba c) { Ring(cx, cy, -1, r, c); }
    void Line(double x0, double y0, double x1, double y1, double width, Rgba c) {
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                double px = x + 0.5, py = y + 0.5;
                double vx = x1 - x0, vy = y1 - y0;
                double t = ((px - x0) * vx + (py - y0) * vy) / (vx * vx + vy * vy);
                t = t < 0 ? 0 : (t > 1 ? 1 : t);
                double dx = px - (x0 + t * vx), dy = py - (y0 + t * vy);
                if (dx * dx + dy * dy <= width * width / 4)
                    Set(x, y, c);
            }
    }
    void Triangle(double ax, double ay, double bx, double by, double cx, double cy, Rgba c) {
        auto edge = [](double x0, double y0, double x1, double y1, double x, double y) {
            return (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0);
        };
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                double px = x + 0.5, py = y + 0.5;
                double e0 = edge(ax, ay, bx, by, px, py), e1 = edge(bx, by, cx, cy, px, py),
                       e2 = edge(cx, cy, ax, ay, px, py);
                if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0))
                    Set(x, y, c);
            }
    }
    // A 5x7 glyph scaled by `scale`, with a one-pixel dark outline for contrast.
    void Glyph(const char* rows[7], int x0, int y0, int scale, Rgba fill, Rgba outline) {
        auto on = [&](int gx, int gy) {
            return gx >= 0 && gy >= 0 && gx < 5 * scale && gy < 7 * scale &&
                   rows[gy / scale][gx / scale] == '#';
        };
        for (int gy = -1; gy <= 7 * scale; ++gy)
            for (int gx = -1; gx <= 5 * scale; ++gx) {
                if (on(gx, gy))
                    Set(x0 + gx, y0 + gy, fill);
                else if (outline.a &&
                         (on(gx - 1, gy) || on(gx + 1, gy) || on(gx, gy - 1) || on(gx, gy + 1)))
                    Set(x0 + gx, y0 + gy, outline);
            }
    }

private:
    int w_, h_;
    std::vector<Rgba> px_;
};

// A toolbar picture by its file name ("polacz.bmp", "termometr_3.bmp", ...);
// 0 x 0 for a name that is not one of them.
Canvas ToolPictureArt(const std::string& fileName);
Canvas SensorTool(int n);
Canvas ProgramIcon(int size);

} // namespace dazod8o
