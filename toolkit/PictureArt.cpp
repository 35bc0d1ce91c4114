/*
 * Draws the toolbar pictures and the program icon from rectangles, discs, rings, triangles and
 * small glyphs on a canvas that starts out transparent. ToolPictureArt picks the drawing function
 * by exact file name, while ProgramIcon is called directly with a size. Each function fills and
 * returns a canvas of its own. Later shapes paint over earlier ones, so the order of the calls is
 * part of each picture.
 */
#include "toolkit/PictureArt.h"

#include "chart/ChartState.h"

namespace dazod8o {

namespace {

// Indexed by the digit itself. Canvas::Glyph reads seven rows of five characters, so a shorter
// string would be read past its end.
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
    // `level` is a pixel row counted from the top, so a smaller number means a higher column. The
    // column is drawn after the bulb to join the two.
    c.Rect(x - 1, level, x + 1, bottom - 4, fluid);
    // Scale marks to the right of the tube: with top 2 and bottom 22 they fall on rows 5, 8, 11
    // and 14.
    for (int y = top + 3; y < bottom - 6; y += 3)
        c.Set(x + 3, y, kDark);
}

Canvas Search() {
    Canvas c(24, 24);
    // The lens is one pixel wider than the inside of the ring drawn over it, so no gap shows
    // between them.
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
    // The arc leaves a gap at the right, from 350 over 0 to 60 degrees. The arrowhead below covers
    // its 60-degree end, near (15.5, 5.9).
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
    // Two triangles sharing the diagonal from (5, 11) to (20, 20.5) make up the slanted front.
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

} // namespace

// `n` counts from 1, while the colour table counts from 0. ToolPictureArt passes 1 to 8.
Canvas SensorTool(int n) {
    Canvas c(24, 24);
    Rgba colour = Solid(sensorColours[n - 1]);
    Thermometer(c, 5, 2, 22, colour, 10);
    c.Glyph(kDigits[n], 12, 4, 2, colour, kBlack);
    return c;
}

Canvas ProgramIcon(int size) {
    Canvas c(size, size);
    // Positions are given for a 32-pixel icon and scaled. At 16 the outer tube covers columns 3 to
    // 5 and its inside just column 4.
    double s = size / 32.0;
    auto S = [s](double v) { return v * s; };
    Rgba red = Solid(0xFF0000), blue = Solid(0x0000FF), white = kWhite, black = kBlack;
    // Thermometer on the left, an "8" for eight channels on the right.
    c.Rect(int(S(6)), int(S(2)), int(S(13)) - 1, int(S(24)), black);
    c.Rect(int(S(8)), int(S(4)), int(S(11)) - 1, int(S(24)), white);
    c.Rect(int(S(8)), int(S(12)), int(S(11)) - 1, int(S(24)), red);
    c.Disc(S(9.5), S(25.5), S(6), black);
    c.Disc(S(9.5), S(25.5), S(4.5), red);
    // At 32 the digit is scaled by 3 and starts at column 17, filling 15 columns up to the right
    // edge; the outline beyond it is clipped by Set. Below 32 it stays at 5 by 7 pixels without an
    // outline.
    c.Glyph(kDigits[8], int(S(17)), int(S(6)), size >= 32 ? 3 * size / 32 : 1, blue,
            size >= 32 ? black : kClear);
    return c;
}

Canvas ToolPictureArt(const std::string& fileName) {
    if (fileName == "polacz.bmp")
        return Search();
    if (fileName == "pomiar.bmp")
        return Measure();
    if (fileName == "odswiez.bmp")
        return Refresh();
    if (fileName == "zapisz.bmp")
        return Save();
    if (fileName == "odtworz.bmp")
        return Open();
    if (fileName == "info.bmp")
        return Info();
    for (int n = 1; n <= 8; ++n)
        if (fileName == "termometr_" + std::to_string(n) + ".bmp")
            return SensorTool(n);
    return Canvas(0, 0);
}

} // namespace dazod8o
