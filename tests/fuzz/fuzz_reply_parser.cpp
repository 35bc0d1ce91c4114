// Bytes from the port, in any split, through the measurement reply parser.
#include "readings/MeasurementReply.h"

#include <cstdlib>
#include <cstring>
#include <string>

using namespace dazod8o;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // The first byte picks where the second arrival starts.
    const std::size_t split = size ? data[0] % (size + 1) : 0;
    std::string pending;
    std::size_t rows = 0;
    for (const std::string& arrival : {bytes.substr(0, split), bytes.substr(split)}) {
        pending += arrival;
        const std::size_t done = ConsumeMeasurementReplies(pending, [&](const MeasurementReply& r) {
            ++rows;
            for (int i = 0; i < kColumnCount; ++i) {
                if (!r.present[i])
                    continue;
                // A cell starts with its marker; an empty field glued to the
                // next marker loses its last character like any other field.
                const std::string marker = kFieldMarkers[i];
                const bool whole = r.cells[i].compare(0, marker.size(), marker) == 0;
                const bool cut = r.cells[i] == marker.substr(0, marker.size() - 1);
                if (!whole && !cut)
                    std::abort();
            }
        });
        if (done > pending.size())
            std::abort();
        pending.erase(0, done);
    }
    if (rows > size)
        std::abort();
    return 0;
}
