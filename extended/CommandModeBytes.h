// What a device sends while it is asked extended-mode commands: it may go on
// sending measurements, which are readings and never a command's reply.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace dazod8o {

struct CommandModeBytes {
    // Whole measurement lines, in the order they came, for the readings' path.
    std::vector<std::string_view> measurements;
    // The first line that is not a measurement, without its terminator.
    std::optional<std::string_view> reply;
    // Bytes finished with; the rest waits at the buffer's start for more.
    std::size_t done = 0;
    // Some of the bytes that wait may be a reply still coming (not merely
    // the start of a measurement).
    bool replyArriving = false;
};

// Sorts `pending` into lines ended by `terminator`. With `takeReply`, the
// first line that is not a measurement is the reply; any other such line is
// dropped, as old bytes are before a command. A measurement not yet ended
// waits for the rest of it, and so does an unfinished reply while none was
// found.
CommandModeBytes SortCommandModeBytes(std::string_view pending, char terminator, bool takeReply);

} // namespace dazod8o
