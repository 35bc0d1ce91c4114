/*
 * Keeps each row's sensor readings as 16-bit codes and summarises them over blocks of 64, 512 and
 * 4096 rows, so a long stretch is answered mostly from summaries. A row goes through Take, which
 * stores its codes or puts its values into extra_, and then through Accumulate, once for each
 * level. Rows met in order are only added; a row written again has its block reread from the
 * store, and the two larger summaries are then built from the blocks. Range and Runs step through
 * a stretch by the largest aligned summary that fits, and go row by row at its ends.
 */
#include "chart/ChartIndex.h"

#include "chart/ChartPlan.h"
#include "store/MeasurementStore.h"

#include <algorithm>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <atomic>
#include <cmath>
#include <cstring>

namespace dazod8o {

namespace {

// One counter serves the whole process, so two indexes never draw the same number, and being
// atomic it may be called from several threads. The first number given is 1.
std::uint64_t NextVersion() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

// Compares bits instead of using ==, which would call 0.0 and -0.0 equal. Take relies on this to
// keep a code only when it gives back exactly the float it was made from.
bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Take tests its codes with this same function, so any change to the arithmetic here also changes
// which values are kept as codes and which go to extra_.
float Decode(std::int16_t tenths) {
    return static_cast<float>(double(tenths) / 10.0);
}

// The first of equal values stays, as when the values are met one by one.
void Widen(bool& any, float& low, float& high, float lowValue, float highValue) {
    if (!any) {
        low = lowValue;
        high = highValue;
        any = true;
        return;
    }
    // std::max and std::min return their first argument on a tie, so the order of the arguments is
    // what keeps the earlier value, for instance when 0.0 meets -0.0.
    high = std::max(high, highValue);
    low = std::min(low, lowValue);
}

} // namespace

void ReadSensorValues(const MeasurementStore& store, std::size_t row, int columns,
                      SensorValues& out) {
    std::array<std::string, 10> cells;
    std::array<std::string_view, 10> views;
    // A row past the store's end leaves the ten cells empty and is read as an empty row. The views
    // point into cells, so both must live until the call below returns.
    if (row < store.RowCount())
        store.RowInto(row, cells);
    for (std::size_t col = 0; col < 10; ++col)
        views[col] = cells[col];
    ReadSensorValues(views, columns, out);
}

ChartIndex::ChartIndex() : version_(NextVersion()) {}

void ChartIndex::Resize(std::size_t rows) {
    version_ = NextVersion();
    std::array<std::int16_t, kSensors> none;
    none.fill(kNoValue);
    codes_.resize(rows, none);
    // The divisions round up, so a last, partly filled block has its summary too: 65 rows give 2
    // blocks, 1 mid and 1 super.
    blocks_.resize((rows + kBlockRows - 1) / kBlockRows);
    mids_.resize((rows + kMidRows - 1) / kMidRows);
    supers_.resize((rows + kSuperRows - 1) / kSuperRows);
}

void ChartIndex::Clear(std::size_t rows) {
    version_ = NextVersion();
    // Given back, not kept: a table of millions emptied frees its memory.
    decltype(codes_)().swap(codes_);
    decltype(blocks_)().swap(blocks_);
    decltype(mids_)().swap(mids_);
    decltype(supers_)().swap(supers_);
    extra_.clear();
    // The vectors are empty by now, so Resize fills every row with kNoValue and every summary with
    // its defaults; on a vector still holding rows it would leave the old codes in place.
    Resize(rows);
}

void ChartIndex::Reserve(std::size_t rows) {
    codes_.reserve(rows);
    blocks_.reserve(rows / kBlockRows + 1);
    mids_.reserve(rows / kMidRows + 1);
    supers_.reserve(rows / kSuperRows + 1);
}

void ChartIndex::Take(std::size_t row, const SensorValues& readings) {
    // Values left from an earlier write of this row must go before new ones are stored. While
    // extra_ is empty, the usual lookup by row is spared.
    if (!extra_.empty())
        extra_.erase(row);
    for (int n = 0; n < kSensors; ++n) {
        std::int16_t& code = codes_[row][static_cast<std::size_t>(n)];
        const std::size_t count = readings.count[static_cast<std::size_t>(n)];
        const auto& values = readings.values[static_cast<std::size_t>(n)];
        code = kNoValue;
        if (count == 0)
            continue;
        // A code is kept only for a single value that survives the way there and back: 21.5
        // becomes 215 and decodes to 21.5, while 21.55 matches no whole tenth and goes to extra_.
        // So does -0.0, whose code 0 decodes to 0.0. The limit of 32000 is tested before the cast,
        // keeps codes clear of kNoValue and kElsewhere, and is failed by NaN.
        const double tenths = std::nearbyint(double(values[0]) * 10.0);
        if (count == 1 && std::fabs(tenths) <= 32000 &&
            SameBits(Decode(static_cast<std::int16_t>(tenths)), values[0])) {
            code = static_cast<std::int16_t>(tenths);
            continue;
        }
        code = kElsewhere;
        extra_[row][static_cast<std::size_t>(n)].assign(values.begin(), values.begin() + count);
    }
}

namespace {

template <class Block> void Accumulate(Block& block, int rowInBlock, const SensorValues& readings) {
    for (std::size_t n = 0; n < kSensors; ++n)
        for (std::size_t i = 0; i < readings.count[n]; ++i) {
            auto& sensor = block.sensors[n];
            // The sensor's count doubles as its "any" flag, so what Widen writes into this local
            // is dropped and the increment below takes its place.
            bool any = sensor.count > 0;
            Widen(any, sensor.low, sensor.high, readings.values[n][i], readings.values[n][i]);
            ++sensor.count;
        }
    if (readings.hasRange)
        Widen(block.hasRange, block.rangeLow, block.rangeHigh, readings.rangeLow,
              readings.rangeHigh);
    // Set even when the row holds no reading: it marks how far the block has been taken in, and
    // RowChanged decides by it whether a row is new.
    block.lastRow = rowInBlock;
}

// `from` taken into `into`, as if its values had been met after `into`'s.
template <class Block> void Merge(Block& into, const Block& from) {
    for (std::size_t n = 0; n < kSensors; ++n) {
        const auto& sensor = from.sensors[n];
        // An untouched sensor still has low and high at 0, which would otherwise be merged as if 0
        // degrees had been measured. lastRow is left to SumAgain, which knows where the block lies
        // within the summary.
        if (sensor.count == 0)
            continue;
        auto& target = into.sensors[n];
        bool any = target.count > 0;
        Widen(any, target.low, target.high, sensor.low, sensor.high);
        target.count += sensor.count;
    }
    if (from.hasRange)
        Widen(into.hasRange, into.rangeLow, into.rangeHigh, from.rangeLow, from.rangeHigh);
}

} // namespace

void ChartIndex::SumAgain(Block& summary, std::size_t firstBlock, std::size_t count) {
    summary = Block{};
    // The last summary may cover fewer blocks than its full count, so the end is cut to the blocks
    // there are.
    const std::size_t end = std::min(blocks_.size(), firstBlock + count);
    for (std::size_t block = firstBlock; block < end; ++block) {
        Merge(summary, blocks_[block]);
        // Blocks are met in ascending order, so the last one with a row taken decides. With
        // firstBlock 8, a lastRow of 5 in block 9 becomes (9 - 8) * 64 + 5 = 69.
        if (blocks_[block].lastRow >= 0)
            summary.lastRow =
                static_cast<int>((block - firstBlock) * kBlockRows) + blocks_[block].lastRow;
    }
}

// The store must already hold the new row when this is called: on the path for rewritten rows the
// whole block is read from it again.
void ChartIndex::RowChanged(const MeasurementStore& store, std::size_t row,
                            const SensorValues& readings) {
    // Growing comes before the references to the summaries are taken below, because a resize can
    // move the vectors' contents.
    if (row >= codes_.size())
        Resize(row + 1);
    version_ = NextVersion();
    Take(row, readings);
    Block& block = blocks_[row / kBlockRows];
    const int inBlock = static_cast<int>(row % kBlockRows);
    Block& mid = mids_[row / kMidRows];
    const int inMid = static_cast<int>(row % kMidRows);
    Block& super = supers_[row / kSuperRows];
    const int inSuper = static_cast<int>(row % kSuperRows);
    // All three levels must agree that the row is new. If row 100 was taken and row 10 comes next,
    // block 0 is still untouched, but the mid's lastRow is 100, so the summaries are made again.
    // Adding would not do for a rewritten row: a summary can only widen and cannot give up a value
    // that was replaced.
    if (inBlock > block.lastRow && inMid > mid.lastRow && inSuper > super.lastRow) {
        // Rows arrive in order: the usual case.
        Accumulate(block, inBlock, readings);
        Accumulate(mid, inMid, readings);
        Accumulate(super, inSuper, readings);
    } else {
        // The block goes first, since both larger summaries are summed from blocks_. The first
        // block of a mid comes from rounding down: row 1000 gives 1000 / 512 * 8 = block 8.
        ReadBlockAgain(store, row / kBlockRows); // a row written again
        SumAgain(mid, row / kMidRows * kMidBlocks, kMidBlocks);
        SumAgain(super, row / kSuperRows * kSuperBlocks, kSuperBlocks);
    }
}

// Nothing here checks the order: the row is added straight to its three summaries, so a row passed
// twice would be counted twice in them.
void ChartIndex::AppendRow(std::size_t row, const SensorValues& readings) {
    if (row >= codes_.size()) {
        // Exactly the rows taken: what lies past them would stay in memory.
        std::array<std::int16_t, kSensors> none;
        none.fill(kNoValue);
        // A row that skips ahead fills the gap before it with kNoValue, so the rows passed over
        // read as having no value.
        if (row == codes_.size())
            codes_.push_back(none); // a file's rows come one at a time
        else
            codes_.resize(row + 1, none);
        if (blocks_.size() <= row / kBlockRows)
            blocks_.resize(row / kBlockRows + 1);
        if (mids_.size() <= row / kMidRows)
            mids_.resize(row / kMidRows + 1);
        if (supers_.size() <= row / kSuperRows)
            supers_.resize(row / kSuperRows + 1);
    }
    Take(row, readings);
    Accumulate(blocks_[row / kBlockRows], static_cast<int>(row % kBlockRows), readings);
    Accumulate(mids_[row / kMidRows], static_cast<int>(row % kMidRows), readings);
    Accumulate(supers_[row / kSuperRows], static_cast<int>(row % kSuperRows), readings);
}

// Rereads every row of the block that codes_ holds, including rows with no reading, so lastRow
// ends at the last of them. The larger summaries are not touched; the caller has to sum them
// afterwards.
void ChartIndex::ReadBlockAgain(const MeasurementStore& store, std::size_t block) {
    Block& summary = blocks_[block] = Block{};
    SensorValues readings;
    const std::size_t first = block * kBlockRows;
    const std::size_t end = std::min(codes_.size(), first + kBlockRows);
    for (std::size_t row = first; row < end; ++row) {
        ReadSensorValues(store, row, 10, readings);
        Take(row, readings);
        Accumulate(summary, static_cast<int>(row - first), readings);
    }
}

void ChartIndex::Rebuild(const MeasurementStore& store) {
    Clear(store.RowCount()); // a new version
    SensorValues readings;
    for (std::size_t row = 0; row < codes_.size(); ++row) {
        // An empty row already has its kNoValue codes from Clear. Skipping it also leaves lastRow
        // behind, so empty rows at the table's end can later be written in order by the quick path
        // of RowChanged.
        if (store.RowEmpty(row))
            continue;
        if (!store.UsualValues(row, readings))
            ReadSensorValues(store, row, 10, readings);
        Take(row, readings);
        Accumulate(blocks_[row / kBlockRows], static_cast<int>(row % kBlockRows), readings);
        Accumulate(mids_[row / kMidRows], static_cast<int>(row % kMidRows), readings);
        Accumulate(supers_[row / kSuperRows], static_cast<int>(row % kSuperRows), readings);
    }
}

bool ChartIndex::Range(const MeasurementStore& store, std::size_t first, std::size_t end,
                       float& low, float& high) const {
    // low and high are written only once a value is found, so they keep the caller's numbers when
    // the result is false.
    end = std::min(end, codes_.size());
    bool any = false;
    SensorValues readings;
    std::size_t row = first;
    // Takes one summary if it starts at row and ends within the stretch, and moves row past it
    // even when it has no range. Callers try the largest level first: rows 100 to 9999 take 28
    // single rows, 6 blocks, 7 mids, 1 super, 3 mids, 4 blocks and 16 single rows.
    const auto whole = [&](const Blocks& level, std::size_t rows) {
        if (row % rows != 0 || row + rows > end)
            return false;
        if (const Block& summary = level[row / rows]; summary.hasRange)
            Widen(any, low, high, summary.rangeLow, summary.rangeHigh);
        row += rows;
        return true;
    };
    while (row < end) {
        if (whole(supers_, kSuperRows) || whole(mids_, kMidRows) || whole(blocks_, kBlockRows))
            continue;
        // Rows of a block only partly shown are read again.
        if (!store.RowEmpty(row)) {
            // The scale's range is kept only in the summaries and not in codes_, which is why
            // single rows need the store.
            ReadSensorValues(store, row, 10, readings);
            if (readings.hasRange)
                Widen(any, low, high, readings.rangeLow, readings.rangeHigh);
        }
        ++row;
    }
    return any;
}

template <class Visit>
void ChartIndex::ForEachValue(int sensor, std::size_t row, Visit visit) const {
    // The row must lie within codes_; callers check that. Values are visited in the order they
    // were read, which the searches for a first or last value rely on.
    const std::int16_t code = codes_[row][static_cast<std::size_t>(sensor)];
    if (code == kNoValue)
        return;
    if (code != kElsewhere) {
        visit(Decode(code));
        return;
    }
    // at() throws when the row has no entry, so kElsewhere may only be set together with one, as
    // Take does.
    for (float value : extra_.at(row)[static_cast<std::size_t>(sensor)])
        visit(value);
}

float ChartIndex::FirstValue(int sensor, std::size_t row) const {
    // The loop has no end of its own: without a value at or after row it would run past codes_.
    // Runs calls it only where a summary has counted a value for the sensor.
    for (;; ++row) {
        bool found = false;
        float first = 0;
        ForEachValue(sensor, row, [&](float value) {
            if (!found)
                first = value;
            found = true;
        });
        if (found)
            return first;
    }
}

ChartRun ChartIndex::Run(int sensor, std::size_t first, std::size_t end) const {
    // One walk serves all eight; a single sensor's run is rarely asked for
    // (the figures of the rows shown).
    std::array<ChartRun, kSensors> runs;
    Runs(first, end, runs);
    return runs[static_cast<std::size_t>(sensor)];
}

void ChartIndex::Runs(std::size_t first, std::size_t end,
                      std::array<ChartRun, kSensors>& runs) const {
    runs.fill(ChartRun{});
    end = std::min(end, codes_.size());
    // Per sensor: the whole rows its last values lie in (none: the last was read).
    std::array<std::size_t, kSensors> lastFirst, lastEnd{};
    // SIZE_MAX means that the last value was read directly. Otherwise lastFirst and lastEnd bound
    // the summary holding it, and that summary is searched only after the walk, so just the final
    // one costs a search.
    lastFirst.fill(SIZE_MAX);
    // Rows' whole tenths are compared as they are kept and turned into
    // degrees once at the end: the order is the same, the division is not
    // made for every row. `others`: a value came in another way too.
    std::array<std::int16_t, kSensors> lowCode, highCode, lastCode{};
    // Lowest above highest stands for "no code taken yet"; the check after the walk relies on it.
    lowCode.fill(INT16_MAX);
    highCode.fill(INT16_MIN);
    std::array<bool, kSensors> others{}, lastIsCode{};
    const auto take = [&](std::size_t n, float value) {
        ChartRun& run = runs[n];
        if (run.count == 0)
            run.first = value;
        // run.low and run.high leave out values held as codes until the end, so `others`, not the
        // count, tells whether they hold anything yet.
        if (!others[n])
            run.low = run.high = value;
        run.low = std::min(run.low, value);
        run.high = std::max(run.high, value);
        run.last = value;
        ++run.count;
        lastFirst[n] = SIZE_MAX;
        others[n] = true;
        lastIsCode[n] = false;
    };
    // `count` rows' tenths of sensor n, in order: the first, lowest, highest
    // and last of them.
    const auto takeCodes = [&](std::size_t n, std::int16_t firstCode, std::int16_t low,
                               std::int16_t high, std::int16_t last, std::size_t count) {
        ChartRun& run = runs[n];
        if (run.count == 0)
            run.first = Decode(firstCode);
        lowCode[n] = std::min(lowCode[n], low);
        highCode[n] = std::max(highCode[n], high);
        lastCode[n] = last;
        lastIsCode[n] = true;
        run.count += count;
        lastFirst[n] = SIZE_MAX;
    };
    std::size_t row = first;
    const auto whole = [&](const Blocks& level, std::size_t rows) {
        if (row % rows != 0 || row + rows > end)
            return false;
        const Block& summary = level[row / rows];
        for (std::size_t n = 0; n < kSensors; ++n) {
            const SensorBlock& sensor = summary.sensors[n];
            if (sensor.count == 0)
                continue;
            ChartRun& run = runs[n];
            // A summary knows no first value, so it is looked up in the rows, and only while the
            // sensor has none.
            if (run.count == 0)
                run.first = FirstValue(static_cast<int>(n), row);
            if (!others[n]) {
                run.low = sensor.low;
                run.high = sensor.high;
            } else {
                run.low = std::min(run.low, sensor.low);
                run.high = std::max(run.high, sensor.high);
            }
            run.count += sensor.count;
            lastFirst[n] = row;
            lastEnd[n] = row + rows;
            others[n] = true;
        }
        row += rows;
        return true;
    };
    const auto takeRow = [&](std::size_t at) {
        const std::array<std::int16_t, kSensors>& codes = codes_[at];
        for (std::size_t n = 0; n < kSensors; ++n) {
            if (codes[n] == kNoValue)
                continue;
            if (codes[n] != kElsewhere)
                takeCodes(n, codes[n], codes[n], codes[n], codes[n], 1);
            else
                for (float value : extra_.at(at)[n])
                    take(n, value);
        }
    };
    while (row < end) {
        if (whole(supers_, kSuperRows) || whole(mids_, kMidRows) || whole(blocks_, kBlockRows))
            continue;
        // Rows up to the next block, read one by one.
        const std::size_t stretchEnd = std::min(end, (row / kBlockRows + 1) * kBlockRows);
#ifdef __SSE2__
        // A row's eight codes are one register: the stretch's lowest, highest,
        // first and last code and count of each sensor, eight at a time. A row
        // with values kept elsewhere goes one sensor at a time, in its turn.
        const __m128i noValue = _mm_set1_epi16(kNoValue);
        const __m128i elsewhere = _mm_set1_epi16(kElsewhere);
        const __m128i highest = _mm_set1_epi16(INT16_MAX);
        __m128i low = highest, high = noValue, count = _mm_setzero_si128();
        __m128i first = _mm_setzero_si128(), seen = _mm_setzero_si128(), last = first;
        // Hands the registers' results to takeCodes and empties them. Sensors with a count of 0
        // are passed over, since their lows and firsts are only starting values.
        const auto flush = [&] {
            alignas(16) std::int16_t lows[kSensors], highs[kSensors], counts[kSensors],
                firsts[kSensors], lasts[kSensors];
            _mm_store_si128(reinterpret_cast<__m128i*>(lows), low);
            _mm_store_si128(reinterpret_cast<__m128i*>(highs), high);
            _mm_store_si128(reinterpret_cast<__m128i*>(counts), count);
            _mm_store_si128(reinterpret_cast<__m128i*>(firsts), first);
            _mm_store_si128(reinterpret_cast<__m128i*>(lasts), last);
            for (std::size_t n = 0; n < kSensors; ++n)
                if (counts[n] > 0)
                    takeCodes(n, firsts[n], lows[n], highs[n], lasts[n],
                              static_cast<std::size_t>(counts[n]));
            low = highest;
            high = noValue;
            count = first = seen = last = _mm_setzero_si128();
        };
        for (; row < stretchEnd; ++row) {
            // The load needs all eight codes of a row side by side, so it depends on kSensors
            // being 8; the row need not be aligned to 16 bytes.
            const __m128i codes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&codes_[row]));
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(codes, elsewhere))) {
                // Flushed before the odd row is taken, so that values reach the runs in row order
                // and first and last stay right.
                flush();
                takeRow(row);
                continue;
            }
            const __m128i valid =
                _mm_xor_si128(_mm_cmpeq_epi16(codes, noValue), _mm_set1_epi16(-1));
            // Lanes without a value are given INT16_MAX here, because kNoValue is the smallest
            // 16-bit number and would win every minimum.
            low = _mm_min_epi16(
                low, _mm_or_si128(_mm_and_si128(valid, codes), _mm_andnot_si128(valid, highest)));
            high = _mm_max_epi16(high, codes); // no value is the lowest code
            // A valid lane is all ones, that is -1, so subtracting it adds one to the count.
            count = _mm_sub_epi16(count, valid);
            // Lanes valid now but not seen before: only these write `first`, while `last` is
            // overwritten by every valid lane.
            const __m128i fresh = _mm_andnot_si128(seen, valid);
            first = _mm_or_si128(_mm_and_si128(fresh, codes), _mm_andnot_si128(fresh, first));
            seen = _mm_or_si128(seen, valid);
            last = _mm_or_si128(_mm_and_si128(valid, codes), _mm_andnot_si128(valid, last));
        }
        flush();
#else
        for (; row < stretchEnd; ++row)
            takeRow(row);
#endif
    }
    for (std::size_t n = 0; n < kSensors; ++n) {
        ChartRun& run = runs[n];
        // Joins the two ways values came in: the codes' extremes are decoded once and compared
        // with those from summaries and extra_, if there were any.
        if (lowCode[n] <= highCode[n]) {
            const float low = Decode(lowCode[n]), high = Decode(highCode[n]);
            run.low = others[n] ? std::min(run.low, low) : low;
            run.high = others[n] ? std::max(run.high, high) : high;
        }
        if (lastFirst[n] == SIZE_MAX) {
            if (lastIsCode[n])
                run.last = Decode(lastCode[n]);
            continue;
        }
        // Walks back from the summary's last row to its first: for rows 4096 to 8191 it tries 8191
        // first and stops at the first row with a value. Within that row the last value visited
        // stays.
        for (std::size_t r = lastEnd[n]; r-- > lastFirst[n];) {
            bool found = false;
            ForEachValue(static_cast<int>(n), r, [&](float value) {
                runs[n].last = value;
                found = true;
            });
            if (found)
                break;
        }
    }
}

// Summaries hold no sums, so this visits each row and its cost grows with the stretch. Adding in
// double keeps the rounding error small over many floats.
double ChartIndex::Sum(int sensor, std::size_t first, std::size_t end) const {
    end = std::min(end, codes_.size());
    double sum = 0;
    for (std::size_t row = first; row < end; ++row)
        ForEachValue(sensor, row, [&sum](float value) { sum += double(value); });
    return sum;
}

bool ChartIndex::FirstOfRow(int sensor, std::size_t row, float& value) const {
    // ForEachValue indexes without checks, so row and sensor are checked here. value is left as it
    // was when the result is false.
    if (row >= codes_.size() || sensor < 0 || sensor >= kSensors)
        return false;
    bool found = false;
    ForEachValue(sensor, row, [&](float v) {
        if (!found)
            value = v;
        found = true;
    });
    return found;
}

std::size_t ChartIndex::MemoryBytes() const {
    // Counts capacity, not size, as that is what the vectors hold in memory. sizeof does not
    // evaluate codes_[0], so an empty vector is no problem.
    std::size_t bytes =
        codes_.capacity() * sizeof(codes_[0]) +
        (blocks_.capacity() + mids_.capacity() + supers_.capacity()) * sizeof(Block);
    for (const auto& [row, values] : extra_) {
        bytes += 64; // the map's node
        for (const auto& sensor : values)
            bytes += sensor.capacity() * sizeof(float);
    }
    return bytes;
}

} // namespace dazod8o
