#pragma once

#include <cstdint>

namespace dazod8o {

// Expected time for `count` bytes at `baud`, with a margin, in milliseconds,
// computed in 32-bit integers as the device's firmware expects.
std::int32_t ReplyTimeoutMs(std::int32_t baud, std::int32_t count);

} // namespace dazod8o
