// Progress of the extended-mode scan over ports and speeds.
#pragma once

#include <cstdint>

// 0: no attempt yet this run; 1: the first attempt is being repeated;
// 2: normal scanning. Never goes back to 0.
extern std::uint8_t scanStartState;

// Readings the device sent while the command now waiting waited for its
// reply: a device that goes on measuring is there, though it took no command.
extern int readingsWhileCommanded;
