#include "extended/CommandModeBytes.h"

#include "readings/MeasurementReply.h"

#include <algorithm>

namespace dazod8o {

namespace {

// Text that is no reply's: blanks, or what may yet become a measurement's
// first marker.
bool NoReply(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return true;
    const std::string_view rest = text.substr(first);
    return rest == "N" || rest == "T" || rest == "T1";
}

} // namespace

CommandModeBytes SortCommandModeBytes(std::string_view pending, char terminator, bool takeReply) {
    CommandModeBytes sorted;
    std::size_t position = 0;
    for (;;) {
        const std::size_t end = pending.find(terminator, position);
        if (end == std::string_view::npos)
            break;
        const std::string_view line = pending.substr(position, end - position);
        position = end + 1;
        if (ScanMeasurementReply(line).outcome == ReplyScan::Complete)
            sorted.measurements.push_back(line);
        else if (takeReply && !sorted.reply)
            sorted.reply = line;
    }
    const std::string_view tail = pending.substr(position);
    const ReplyScan scan = ScanMeasurementReply(tail);
    // A measurement complete but for its terminator waits for it: cut out
    // now, its line end would come on its own, as an empty reply.
    const std::size_t never = scan.outcome == ReplyScan::Complete ? 0 : scan.consumed;
    std::size_t start = std::min(tail.find("N:"), tail.find("T1="));
    if (start == std::string_view::npos)
        start = tail.size();
    if (takeReply && !sorted.reply && !NoReply(tail.substr(0, start))) {
        sorted.replyArriving = true;
        sorted.done = position;
    } else {
        sorted.done = position + never;
    }
    return sorted;
}

} // namespace dazod8o
