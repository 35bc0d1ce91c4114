// Draws the toolbar pictures (Ikony/*.bmp) and the program icon
// (app/aaaa.ico for the Windows resource, app/aaaa_xpm.h for GTK).
// Usage: make_pictures <repository root>
#include "chart/ChartState.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace dazod8o;

namespace {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

constexpr Rgba kClear{0, 0, 0, 0};

Rgba Solid(std::uint32_t rgb) {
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
                double angle = std::atan2(dy, dx) * 180.0 / M_PI;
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

const char* kDigits[10][7] = {
    {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."},
    {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."},
    {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"},
    {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."},
    {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."},
    {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."},
    {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."},
    {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."},
    {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."},
    {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."},
};
const char* kLetterI[7] = {"..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."};

const Rgba kBlack = Solid(0x000000), kWhite = Solid(0xFFFFFF), kDark = Solid(0x303030),
           kGrey = Solid(0x909090), kLight = Solid(0xD8D8D8), kRed = Solid(0xD01010),
           kBlue = Solid(0x1050C0), kNavy = Solid(0x102060), kGreen = Solid(0x109030),
           kYellow = Solid(0xF0C040), kBrown = Solid(0xB07818);

// Glass tube with a bulb; `fluid` fills the bulb and part of the tube.
void Thermometer(Canvas& c, int x, int top, int bottom, Rgba fluid, int level) {
    c.Rect(x - 2, top, x + 2, bottom - 4, kDark);
    c.Rect(x - 1, top + 1, x + 1, bottom - 4, kWhite);
    c.Disc(x + 0.5, bottom - 2.5, 4.0, kDark);
    c.Disc(x + 0.5, bottom - 2.5, 3.0, fluid);
    c.Rect(x - 1, level, x + 1, bottom - 4, fluid);
    for (int y = top + 3; y < bottom - 6; y += 3)
        c.Set(x + 3, y, kDark);
}

Canvas Search() {
    Canvas c(24, 24);
    c.Disc(9.5, 9.5, 6.5, Solid(0xE8F0FF));
    c.Ring(9.5, 9.5, 5.5, 8.0, kNavy);
    c.Line(15, 15, 21.5, 21.5, 4.0, kNavy);
    // A plug inside the lens: the device being looked for.
    c.Rect(7, 9, 12, 12, kGrey);
    c.Rect(8, 6, 8, 8, kDark);
    c.Rect(11, 6, 11, 8, kDark);
    c.Rect(9, 13, 10, 14, kDark);
    return c;
}

Canvas Measure() {
    Canvas c(24, 24);
    Thermometer(c, 6, 2, 22, kRed, 8);
    c.Triangle(12, 6, 12, 18, 22, 12, kGreen);
    return c;
}

Canvas Refresh() {
    Canvas c(24, 24);
    c.Ring(12, 12, 5.5, 8.5, kGreen, 60, 350);
    c.Triangle(13, 0.5, 13, 10.5, 20, 5.5, kGreen);
    return c;
}

Canvas Save() {
    Canvas c(24, 24);
    c.Rect(2, 2, 21, 21, kNavy);
    c.Rect(5, 3, 18, 10, kWhite);
    c.Rect(5, 5, 18, 5, kGrey);
    c.Rect(5, 8, 15, 8, kGrey);
    c.Rect(7, 14, 16, 21, kLight);
    c.Rect(13, 15, 15, 19, kNavy);
    c.Set(21, 2, kClear);
    return c;
}

Canvas Open() {
    Canvas c(24, 24);
    c.Rect(1, 5, 9, 7, kBrown);
    c.Rect(1, 7, 20, 20, kBrown);
    c.Triangle(5, 11, 23.5, 11, 20, 20.5, kYellow);
    c.Triangle(5, 11, 1, 20.5, 20, 20.5, kYellow);
    return c;
}

Canvas Info() {
    Canvas c(24, 24);
    c.Disc(12, 12, 10.5, kBlue);
    c.Glyph(kLetterI, 7, 4, 2, kWhite, kClear);
    return c;
}

Canvas SensorTool(int n) {
    Canvas c(24, 24);
    Rgba colour = Solid(sensorColours[n - 1]);
    Thermometer(c, 5, 2, 22, colour, 10);
    c.Glyph(kDigits[n], 12, 4, 2, colour, kBlack);
    return c;
}

Canvas ProgramIcon(int size) {
    Canvas c(size, size);
    double s = size / 32.0;
    auto S = [s](double v) { return v * s; };
    Rgba red = Solid(0xFF0000), blue = Solid(0x0000FF), white = kWhite, black = kBlack;
    // Thermometer on the left, an "8" for eight channels on the right.
    c.Rect(int(S(6)), int(S(2)), int(S(13)) - 1, int(S(24)), black);
    c.Rect(int(S(8)), int(S(4)), int(S(11)) - 1, int(S(24)), white);
    c.Rect(int(S(8)), int(S(12)), int(S(11)) - 1, int(S(24)), red);
    c.Disc(S(9.5), S(25.5), S(6), black);
    c.Disc(S(9.5), S(25.5), S(4.5), red);
    c.Glyph(kDigits[8], int(S(17)), int(S(6)), size >= 32 ? 3 : 1, blue,
            size >= 32 ? black : kClear);
    return c;
}

void Put16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// 24-bit BMP; transparent pixels take the usual light toolbar grey.
bool WriteBmp(const std::string& path, const Canvas& c) {
    const Rgba background{0xEF, 0xEF, 0xEF, 255};
    const int rowBytes = (c.Width() * 3 + 3) & ~3;
    const std::uint32_t dataSize = std::uint32_t(rowBytes * c.Height());
    std::vector<std::uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    Put32(out, 14 + 40 + dataSize);
    Put32(out, 0);
    Put32(out, 14 + 40);
    Put32(out, 40);
    Put32(out, std::uint32_t(c.Width()));
    Put32(out, std::uint32_t(c.Height()));
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0);
    Put32(out, dataSize);
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
    for (int y = c.Height() - 1; y >= 0; --y) {
        for (int x = 0; x < c.Width(); ++x) {
            Rgba p = c.At(x, y).a ? c.At(x, y) : background;
            out.push_back(p.b);
            out.push_back(p.g);
            out.push_back(p.r);
        }
        for (int pad = c.Width() * 3; pad < rowBytes; ++pad)
            out.push_back(0);
    }
    return WriteFile(path, out);
}

// The standard 16-colour palette of icon resources.
const std::uint32_t kPalette16[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

int NearestIndex(Rgba p) {
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < 16; ++i) {
        long dr = long(p.r) - long((kPalette16[i] >> 16) & 0xFF);
        long dg = long(p.g) - long((kPalette16[i] >> 8) & 0xFF);
        long db = long(p.b) - long(kPalette16[i] & 0xFF);
        long d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

std::vector<std::uint8_t> IconImage(const Canvas& c) {
    const int w = c.Width(), h = c.Height();
    const int xorRow = ((w * 4 + 31) / 32) * 4, andRow = ((w + 31) / 32) * 4;
    std::vector<std::uint8_t> out;
    Put32(out, 40);
    Put32(out, std::uint32_t(w));
    Put32(out, std::uint32_t(h * 2));
    Put16(out, 1);
    Put16(out, 4);
    Put32(out, 0);
    Put32(out, std::uint32_t((xorRow + andRow) * h));
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 16);
    Put32(out, 0);
    for (std::uint32_t rgb : kPalette16) {
        out.push_back(std::uint8_t(rgb));
        out.push_back(std::uint8_t(rgb >> 8));
        out.push_back(std::uint8_t(rgb >> 16));
        out.push_back(0);
    }
    for (int y = h - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(std::size_t(xorRow), 0);
        for (int x = 0; x < w; ++x) {
            int index = c.At(x, y).a ? NearestIndex(c.At(x, y)) : 0;
            row[std::size_t(x / 2)] |= std::uint8_t(x % 2 ? index : index << 4);
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    for (int y = h - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(std::size_t(andRow), 0);
        for (int x = 0; x < w; ++x)
            if (!c.At(x, y).a)
                row[std::size_t(x / 8)] |= std::uint8_t(0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

bool WriteIco(const std::string& path, const std::vector<Canvas>& images) {
    std::vector<std::uint8_t> out;
    Put16(out, 0);
    Put16(out, 1);
    Put16(out, unsigned(images.size()));
    std::vector<std::vector<std::uint8_t>> bodies;
    std::uint32_t offset = std::uint32_t(6 + 16 * images.size());
    for (const Canvas& c : images) {
        bodies.push_back(IconImage(c));
        out.push_back(std::uint8_t(c.Width()));
        out.push_back(std::uint8_t(c.Height()));
        out.push_back(16);
        out.push_back(0);
        Put16(out, 1);
        Put16(out, 4);
        Put32(out, std::uint32_t(bodies.back().size()));
        Put32(out, offset);
        offset += std::uint32_t(bodies.back().size());
    }
    for (const auto& body : bodies)
        out.insert(out.end(), body.begin(), body.end());
    return WriteFile(path, out);
}

std::string Xpm(const std::string& name, const Canvas& c) {
    const char* keys = "0123456789abcdef";
    std::string s = "static const char* const " + name + "[] = {\n";
    s += "    \"" + std::to_string(c.Width()) + " " + std::to_string(c.Height()) + " 17 1\",\n";
    s += "    \"  c None\",\n";
    for (int i = 0; i < 16; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "    \"%c c #%06X\",\n", keys[i], unsigned(kPalette16[i]));
        s += line;
    }
    for (int y = 0; y < c.Height(); ++y) {
        s += "    \"";
        for (int x = 0; x < c.Width(); ++x)
            s += c.At(x, y).a ? keys[NearestIndex(c.At(x, y))] : ' ';
        s += y + 1 < c.Height() ? "\",\n" : "\"};\n";
    }
    return s;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <repository root>\n", argv[0]);
        return 2;
    }
    const std::string root = argv[1];
    bool ok = WriteBmp(root + "/Ikony/polacz.bmp", Search()) &&
              WriteBmp(root + "/Ikony/pomiar.bmp", Measure()) &&
              WriteBmp(root + "/Ikony/odswiez.bmp", Refresh()) &&
              WriteBmp(root + "/Ikony/zapisz.bmp", Save()) &&
              WriteBmp(root + "/Ikony/odtworz.bmp", Open()) &&
              WriteBmp(root + "/Ikony/info.bmp", Info());
    for (int n = 1; ok && n <= 8; ++n)
        ok = WriteBmp(root + "/Ikony/termometr_" + std::to_string(n) + ".bmp", SensorTool(n));
    const Canvas icon32 = ProgramIcon(32), icon16 = ProgramIcon(16);
    ok = ok && WriteIco(root + "/app/aaaa.ico", {icon32, icon16});
    if (ok) {
        std::string header =
            "// Generated by tools/make_pictures.cpp; do not edit.\n#pragma once\n\n";
        header += Xpm("aaaa_32_xpm", icon32) + "\n" + Xpm("aaaa_16_xpm", icon16);
        std::ofstream f(root + "/app/aaaa_xpm.h", std::ios::binary);
        f << header;
        ok = bool(f);
    }
    return ok ? 0 : 1;
}
