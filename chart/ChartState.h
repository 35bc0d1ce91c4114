// The colours of the chart's curves.
#pragma once

#include <cstdint>

// 0xRRGGBB per sensor 1..8.
constexpr std::uint32_t sensorColours[8] = {
    0x0094FF, 0x3BD700, 0xF61B05, 0xF6D705, 0xF68605, 0xF686FF, 0x12F2AA, 0xE19637,
};
