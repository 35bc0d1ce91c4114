/*
 * Both functions go by relative or steady time, so setting the PC's clock does not make the tick
 * count jump.
 */
#include "link/SysTime.h"

#include <chrono>
#include <thread>

namespace dazod8o {

void SleepMs(unsigned ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::uint32_t TickCountMs() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace dazod8o
