// Stand-ins for the platform's sleep and millisecond tick counter.
#pragma once

#include <cstdint>

namespace dazod8o {

void SleepMs(unsigned ms);
// Milliseconds from an arbitrary start; wraps like a 32-bit tick counter.
std::uint32_t TickCountMs();

} // namespace dazod8o
