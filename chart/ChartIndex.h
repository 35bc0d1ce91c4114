// The chart's readings of every row, taken once when the row is stored, and
// summaries of them per block of rows: a redraw works from these, so its cost
// follows the window's width, not the length of the history. Whoever writes
// the rows keeps it in step (the pipeline's chart feed in the program).
#pragma once

#include "base/BigAllocator.h"
#include "readings/Reading.h"

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dazod8o {

class MeasurementStore;

// A stored row read by the sensor-value rules.
void ReadSensorValues(const MeasurementStore& store, std::size_t row, int columns,
                      SensorValues& out);

// The first, last, lowest and highest reading of a sensor over some rows.
struct ChartRun {
    std::size_t count = 0;
    float first = 0, last = 0, low = 0, high = 0;
};

class ChartIndex {
public:
    static constexpr std::size_t kBlockRows = 64;
    // Two more levels: summaries of 8 and of 64 blocks, so a pixel column of
    // millions of rows sums a few of these and at most seven of each smaller
    // kind at either end, instead of hundreds of blocks.
    static constexpr std::size_t kMidBlocks = 8;
    static constexpr std::size_t kMidRows = kBlockRows * kMidBlocks;
    static constexpr std::size_t kSuperBlocks = 64;
    static constexpr std::size_t kSuperRows = kBlockRows * kSuperBlocks;

    ChartIndex();

    // Kept in step with the store's rows.
    std::size_t RowCount() const { return codes_.size(); }
    void Resize(std::size_t rows);
    void Clear(std::size_t rows);
    // Room for this many rows, taken only as they are written.
    void Reserve(std::size_t rows);
    // A row was written: its readings are taken again.
    void RowChanged(const MeasurementStore& store, std::size_t row, const SensorValues& readings);
    // The next row, read elsewhere (a file as it loads): rows must come in
    // order, each after the last one taken.
    void AppendRow(std::size_t row, const SensorValues& readings);
    // Rows moved (inserted, deleted): everything is read again.
    void Rebuild(const MeasurementStore& store);

    // The scale's lowest and highest value over rows first .. end - 1; false
    // when they hold no value.
    bool Range(const MeasurementStore& store, std::size_t first, std::size_t end, float& low,
               float& high) const;
    // Sensor `sensor` (0..7) over rows first .. end - 1.
    ChartRun Run(int sensor, std::size_t first, std::size_t end) const;
    // Every sensor's run over the same rows, in one walk: what Run gives each.
    void Runs(std::size_t first, std::size_t end, std::array<ChartRun, kSensors>& runs) const;
    // The sum of those readings, for their mean.
    double Sum(int sensor, std::size_t first, std::size_t end) const;
    // The row's first reading of the sensor, as its curve takes it; false
    // when the row has none.
    bool FirstOfRow(int sensor, std::size_t row, float& value) const;

    // Changes whenever any row changes, and differs between indexes: a
    // picture drawn at one version shows the rows as they are.
    std::uint64_t Version() const { return version_; }

    std::size_t MemoryBytes() const;

private:
    struct SensorBlock {
        std::uint32_t count = 0;
        float low = 0, high = 0;
    };
    struct Block {
        std::array<SensorBlock, kSensors> sensors;
        bool hasRange = false;
        float rangeLow = 0, rangeHigh = 0;
        int lastRow = -1; // the highest row of the block taken in so far
    };
    // A row's value of one sensor: tenths of a degree, or one of these.
    static constexpr std::int16_t kNoValue = INT16_MIN;
    static constexpr std::int16_t kElsewhere = INT16_MIN + 1; // in extra_

    void Take(std::size_t row, const SensorValues& readings);
    void ReadBlockAgain(const MeasurementStore& store, std::size_t block);
    // A summary of `count` blocks from its blocks.
    void SumAgain(Block& summary, std::size_t firstBlock, std::size_t count);
    template <class Visit> void ForEachValue(int sensor, std::size_t row, Visit visit) const;
    // The first value at or after `row`; there must be one.
    float FirstValue(int sensor, std::size_t row) const;

    std::vector<std::array<std::int16_t, kSensors>,
                BigAllocator<std::array<std::int16_t, kSensors>>>
        codes_;
    using Blocks = std::vector<Block, BigAllocator<Block>>;
    Blocks blocks_;
    Blocks mids_;   // lastRow: the highest row of the 8 blocks taken in
    Blocks supers_; // lastRow: the highest row of the super block taken in
    // Rows whose values are not whole tenths, or several for one sensor.
    std::unordered_map<std::size_t, std::array<std::vector<float>, kSensors>> extra_;
    std::uint64_t version_;
};

} // namespace dazod8o
