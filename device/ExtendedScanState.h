// Progress of the extended-mode scan over ports and speeds.
#pragma once

#include <cstdint>

// 0: no attempt yet this run; 1: the first attempt is being repeated;
// 2: normal scanning. Never goes back to 0.
extern std::uint8_t scanStartState;
