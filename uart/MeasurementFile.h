// The measurement file: every cell of the rows in use, each followed by ";".
#pragma once

#include "uart/MeasurementStore.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

std::string BuildMeasurementFile(const MeasurementStore& table, int rows);

struct LoadedMeasurements {
    MeasurementStore table; // 20 rows at least, like a new table
    int count = 0;          // complete rows (each ended by its "T8=" field)
    std::size_t fields = 0; // fields that found a column
};

// Splits at ";" (text after the last one is ignored; a NUL ends the text),
// trims each field and puts it into the column of the first marker it holds,
// in table order; fields without a marker are dropped. A "T8=" field ends
// its row. `progress` gets 0..100 now and then.
LoadedMeasurements ParseMeasurementFileText(std::string_view text,
                                            const std::function<void(int)>& progress = {});
