// The colours of the chart's curves.
#pragma once

#include <array>
#include <cstdint>

// 0xRRGGBB per sensor 1..8.
constexpr std::uint32_t sensorColours[8] = {
    0x0094FF, 0x3BD700, 0xF61B05, 0xF6D705, 0xF68605, 0xF686FF, 0x12F2AA, 0xE19637,
};

// The workbook's curves: the screen's, but sensor 8's orange is hard to tell
// from sensor 5's on paper and in the legend's short strokes, so the workbook
// draws it dark purple, a hue none of the others is near.
constexpr std::array<std::uint32_t, 8> WorkbookColours() {
    std::array<std::uint32_t, 8> colours{};
    for (int n = 0; n < 8; ++n)
        colours[n] = sensorColours[n];
    colours[7] = 0x7030A0;
    return colours;
}
