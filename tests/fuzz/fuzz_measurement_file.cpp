// Any file through the measurement file reader; what it reads must save and
// read back the same.
#include "store/MeasurementFile.h"

#include <cstdlib>
#include <string>

using namespace dazod8o;

// Each step aborts on a broken promise, since the fuzzer counts only a crash as a finding.
extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Starting at -1 lets a first report of 0 pass. Later reports may repeat a percentage but not
    // fall, and 100 is the highest.
    int lastPercent = -1;
    const LoadedMeasurements loaded = ParseMeasurementFileText(text, [&](int percent) {
        if (percent < lastPercent || percent > 100)
            std::abort();
        lastPercent = percent;
    });
    // Each counted reading needs at least one field. The table must have 20 rows or more and a
    // spare row past the last reading, so 20 readings need at least 21 rows.
    if (loaded.count < 0 || static_cast<std::size_t>(loaded.count) > loaded.fields ||
        loaded.table.RowCount() < 20 ||
        loaded.table.RowCount() <= static_cast<std::size_t>(loaded.count))
        std::abort();
    const std::string saved = BuildMeasurementFile(loaded.table, loaded.count);
    const LoadedMeasurements again = ParseMeasurementFileText(saved);
    // With the counts equal, the loop compares the same readings on both sides.
    if (again.count != loaded.count)
        std::abort();
    for (int row = 0; row < loaded.count; ++row)
        for (int col = 0; col < MeasurementStore::kColumns; ++col)
            if (again.table.Cell(row, col) != loaded.table.Cell(row, col))
                std::abort();
    return 0;
}
