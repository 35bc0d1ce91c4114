#include "readings/ReplyTimeout.h"

namespace dazod8o {

std::int32_t ReplyTimeoutMs(std::int32_t baud, std::int32_t count) {
    // Unsigned arithmetic gives the 32-bit wrap without undefined behaviour;
    // the shift counts are taken modulo 32.
    std::uint32_t factor;
    if (baud >= 1200)
        factor = 8320u >> (static_cast<std::uint32_t>(baud / 1200 - 1) & 31u);
    else if (baud > 0)
        factor = 8320u << (static_cast<std::uint32_t>(1200 / baud) & 31u);
    else
        factor = 8320u; // no speed: as slow as the slowest
    const auto product = static_cast<std::int32_t>(5u * static_cast<std::uint32_t>(count) * factor);
    return product / 1000 + 10;
}

} // namespace dazod8o
