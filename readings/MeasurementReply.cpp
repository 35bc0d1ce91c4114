#include "readings/MeasurementReply.h"

#include "base/TextBlanks.h"

namespace dazod8o {

const char* const kFieldMarkers[kColumnCount] = {
    "N:", "Time:", "T1=", "T2=", "T3=", "T4=", "T5=", "T6=", "T7=", "T8="};

namespace {

constexpr std::size_t npos = std::string_view::npos;

// Bytes that may still grow into the start of a reply marker.
constexpr std::size_t kMarkerTail = 4;
// Ten fields of at most 19 characters, their separators and a line end, with
// room to spare: an unfinished reply longer than this will never finish.
constexpr std::size_t kLongestReply = 256;

// A sensor that is not there may be sent as dashes without a unit
// ("T8=----"): such a last field ends at its line end instead of waiting for
// a "C" that would only come with the next reply. The position of its last
// dash, else npos.
std::size_t DashesEnd(std::string_view reply, std::size_t t8) {
    std::size_t at = t8 + 3;
    while (at < reply.size() && reply[at] == '-')
        ++at;
    if (at == t8 + 3)
        return npos;
    std::size_t end = at;
    while (end < reply.size() && (reply[end] == ' ' || reply[end] == '\t'))
        ++end;
    if (end < reply.size() && (reply[end] == '\r' || reply[end] == '\n'))
        return at - 1;
    return npos;
}

} // namespace

bool MeasurementReply::AnyPresent() const {
    for (bool p : present)
        if (p)
            return true;
    return false;
}

ReplyScan ScanMeasurementReply(std::string_view text) {
    ReplyScan scan;
    std::size_t begin = text.find("N:");
    std::string_view beginMarker = "N:";
    if (begin == npos) {
        begin = text.find("T1=");
        beginMarker = "T1=";
    }
    if (begin == npos) {
        scan.consumed = text.size() > kMarkerTail ? text.size() - kMarkerTail : 0;
        return scan;
    }
    // A reply runs at most up to the start of the next one: one broken off
    // before its "T8=" or its unit is dropped, so the next stays whole.
    std::size_t t8, unit;
    for (;;) {
        const std::size_t next = text.find(beginMarker, begin + 1);
        const std::size_t limit = next == npos ? text.size() : next;
        // Searched only up to the next reply, so each byte is looked at once.
        const std::string_view reply = text.substr(0, limit);
        t8 = reply.find("T8=", begin);
        unit = t8 != npos ? reply.find('C', t8) : npos;
        if (t8 != npos && unit >= limit)
            unit = DashesEnd(reply, t8);
        if (unit < limit)
            break;
        if (next == npos) {
            // Given up when it can no longer be a reply (noise after a
            // broken one): the bytes after its start are looked at afresh.
            scan.consumed = text.size() - begin > kLongestReply ? begin + 1 : begin;
            return scan;
        }
        begin = next;
    }

    // The reply ends at its unit (or its last dash); markers further on
    // belong to the next one.
    const std::string_view reply = text.substr(0, unit + 1);
    scan.outcome = ReplyScan::Complete;
    scan.consumed = unit + 1;
    for (int i = 0; i < kColumnCount; ++i) {
        const std::size_t at = reply.find(kFieldMarkers[i], begin);
        if (at == npos)
            continue;
        std::size_t end;
        if (i + 1 < kColumnCount) {
            const std::size_t next = reply.find(kFieldMarkers[i + 1], at);
            if (next == npos)
                continue;
            // The byte before the next marker separates the two fields.
            end = next > at ? next - 1 : at;
        } else {
            end = unit + 1;
        }
        scan.reply.cells[i] = std::string(TrimRight(reply.substr(at, end > at ? end - at : 0)));
        scan.reply.present[i] = true;
    }
    return scan;
}

} // namespace dazod8o
