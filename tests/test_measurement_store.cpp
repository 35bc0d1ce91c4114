/*
 * Checks that ten-column rows of text come back byte for byte while taking little memory, and that
 * receipt times are kept by row number. The store's tests write through SetCells or SetCell, read
 * through Cell, RowInto or WriteRow, and compare with text kept aside or generated anew. The
 * memory limits show that rows were packed, since plain text would pass the comparisons too. The
 * receipt-time tests cover rows without a time, copying, cutting off rows and large row numbers.
 */
#include "store/MeasurementStore.h"
#include "store/ReceiptTimes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

using namespace dazod8o;

TEST(MeasurementStore, KeepsCellsThroughGrowthEditsAndDeletes) {
    MeasurementStore store;
    store.AppendRows(3);
    std::array<std::string, 10> cells;
    std::array<bool, 10> present{};
    for (int c = 0; c < 10; ++c) {
        cells[c] = "cell" + std::to_string(c);
        // Cell 1 has text but is marked absent, so it must read back empty and not as "cell1".
        present[c] = c != 1;
    }
    store.SetCells(1, cells, present);
    EXPECT_EQ(store.Cell(1, 0), "cell0");
    EXPECT_EQ(store.Cell(1, 1), "");
    EXPECT_EQ(store.Cell(1, 9), "cell9");
    EXPECT_TRUE(store.RowEmpty(0));

    // Long cells, bytes of every value, and a single-cell edit.
    const std::string wide(300, 'x');
    // Includes the zero byte, so a cell must be kept by its length and not as a C string.
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes += static_cast<char>(b);
    store.SetCell(1, 1, wide);
    store.SetCell(2, 5, bytes);
    store.SetCell(2, 2, "T1=");      // nothing but the marker
    store.SetCell(2, 3, "T3=+1.0C"); // another column's marker is stored as is
    EXPECT_EQ(store.Cell(1, 1), wide);
    EXPECT_EQ(store.Cell(1, 2), "cell2");
    EXPECT_EQ(store.Cell(2, 5), bytes);
    EXPECT_EQ(store.Cell(2, 2), "T1=");
    EXPECT_EQ(store.Cell(2, 3), "T3=+1.0C");

    // Old row 1 moves to 2; deleting rows 0 and 1 then removes the new row and old row 0, so old
    // rows 1 and 2 end as 0 and 1, with their long and binary cells.
    store.InsertRows(0, 1);
    EXPECT_TRUE(store.RowEmpty(0));
    EXPECT_EQ(store.Cell(2, 0), "cell0");
    store.DeleteRows(0, 2);
    ASSERT_EQ(store.RowCount(), 2u);
    EXPECT_EQ(store.Cell(0, 1), wide);
    EXPECT_EQ(store.Cell(1, 5), bytes);
    EXPECT_EQ(store.Cell(5, 0), ""); // outside: empty, not a crash

    store.ClearCells();
    EXPECT_EQ(store.RowCount(), 2u);
    EXPECT_TRUE(store.RowEmpty(0));
    EXPECT_EQ(store.Cell(1, 5), "");
}

TEST(MeasurementStore, ManyRowsStayCompact) {
    MeasurementStore store;
    std::array<std::string, 10> cells = {"N:0001",    "Time:12:00:00", "T1=+21.5C", "T2=+21.6C",
                                         "T3=+21.7C", "T4=+21.8C",     "T5=+21.9C", "T6=+22.0C",
                                         "T7=+22.1C", "T8=+22.2C"};
    std::array<bool, 10> present;
    present.fill(true);
    const std::size_t rows = 100000;
    for (std::size_t row = 0; row < rows; ++row) {
        store.AppendRows(1);
        cells[0] = "N:" + std::to_string(row);
        store.SetCells(row, cells, present);
    }
    EXPECT_EQ(store.Cell(rows - 1, 0), "N:" + std::to_string(rows - 1));
    EXPECT_EQ(store.Cell(4321, 9), "T8=+22.2C");
    // Rows in the device's form are kept as numbers: 24 bytes, and room for
    // the vector to grow.
    EXPECT_LE(store.MemoryBytes() / rows, 32u);
}

namespace {

using Cells = std::array<std::string, 10>;

// Every way of reading a row back gives exactly `cells`.
void ExpectGivenBack(const MeasurementStore& store, std::size_t row, const Cells& cells,
                     const std::string& what) {
    // The separator follows the last cell too, so a row of ten cells has ten of them.
    std::string line;
    for (int c = 0; c < 10; ++c) {
        EXPECT_EQ(store.Cell(row, c), cells[c]) << what << ", column " << c;
        line += cells[c] + ';';
    }
    Cells read;
    store.RowInto(row, read);
    EXPECT_EQ(read, cells) << what;
    char out[512];
    const std::size_t written = store.WriteRow(row, ';', out, sizeof out);
    EXPECT_EQ(std::string(out, written), line) << what;
}

// A row in the device's form, with values that a careless conversion to numbers would spoil:
// "-0.0" and "+0.0" differ only in sign, T2 has dashes for a value, and "+ 5.5" has a space that
// must come back.
Cells Usual() {
    return {"N:0042",    "Time:23:59:07", "T1=+21.5C", "T2=-----C", "T3=-0.0C",
            "T4=+ 5.5C", "T5=-1638.2C",   "T6=+0.0C",  "T7=-12.3C", "T8=+125.0C"};
}

} // namespace

TEST(MeasurementStore, GivesBackEveryRowAsItCameIn) {
    // The device's forms and their near misses: one cell changed a row.
    const struct {
        int col;
        const char* text;
    } cells[] = {
        {-1, nullptr}, // the row as it is
        {0, "N:0"},          {0, "N:9999999"},       {0, "N:00000000"},
        {0, "N:"},           {0, "N:12a"},           {0, "N:-1"},
        {0, " N:1"},         {0, "N:16777216"},      {1, "Time:99:99:99"},
        {1, "Time:1:00:00"}, {1, "Time:12:00:00 "},  {1, "Time:12-00-00"},
        {1, "Time:"},        {2, "T1=+021.5C"},      {2, "T1=+21.55C"},
        {2, "T1=+21.C"},     {2, "T1=+.5C"},         {2, "T1=21.5C"},
        {2, "T1=+21.5"},     {2, "T1=+21.5F"},       {2, "T1=+1638.3C"},
        {2, "T1=+9999.9C"},  {2, "T1=+ -5.0C"},      {2, "T1=+  5.0C"},
        {2, "T1=----C"},     {2, "T1=------C"},      {2, "T2=+21.5C"},
        {2, "t1=+21.5C"},    {2, "T1=+2\t.5C"},      {2, ""},
        {9, "T8=+0.1C"},     {9, "T8=-0.1C"},        {9, "T8= +1.0C"},
        {9, "T8=+1.0CC"},    {9, "T8=+\xc3\xb3.0C"},
    };
    MeasurementStore store;
    store.AppendRows(std::size(cells));
    std::vector<Cells> stored;
    std::array<bool, 10> all;
    all.fill(true);
    for (std::size_t i = 0; i < std::size(cells); ++i) {
        Cells row = Usual();
        if (cells[i].col >= 0)
            row[cells[i].col] = cells[i].text;
        store.SetCells(i, row, all);
        stored.push_back(row);
    }
    // Read after all are stored: a row's text never leans on another's.
    for (std::size_t i = 0; i < std::size(cells); ++i)
        ExpectGivenBack(store, i, stored[i], cells[i].text ? cells[i].text : "the usual row");

    // A row of numbers edited cell by cell stays exact, becoming text and back.
    store.SetCell(0, 4, "T3=abc");
    // Row 0 took the entry with column -1, so it held the usual row before this edit.
    Cells edited = Usual();
    edited[4] = "T3=abc";
    ExpectGivenBack(store, 0, edited, "an edited row");
    store.SetCell(0, 4, "T3=-0.0C");
    ExpectGivenBack(store, 0, Usual(), "the row edited back");
}

TEST(MeasurementStore, AMillionGeneratedRowsComeBackExactly) {
    // Mostly the device's rows, with now and then a cell it would not send.
    const char* const odd[] = {"T1=+021.5C", "N:", "Time:1:2:3", "T5=+1.25C", "T3=+ 1.0 C", "x"};
    MeasurementStore store;
    const std::size_t rows = 1000000;
    store.AppendRows(rows);
    std::array<bool, 10> all;
    all.fill(true);
    std::uint32_t seed = 12345;
    // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on every run.
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    // Depends only on the row number and r, so the expected text can be made again in the second
    // pass instead of being held for a million rows.
    const auto rowText = [&](std::size_t row, std::uint32_t r) {
        char text[16];
        Cells cells;
        // The width runs from 1 to 7: r % 7 = 3 and row 42 give "N:0042".
        std::snprintf(text, sizeof text, "N:%0*u", 1 + static_cast<int>(r % 7),
                      static_cast<unsigned>(row % 10000000));
        cells[0] = text;
        std::snprintf(text, sizeof text, "Time:%02u:%02u:%02u", r % 24, (r >> 5) % 60,
                      (r >> 11) % 60);
        cells[1] = text;
        for (int n = 1; n <= 8; ++n) {
            // From -150.0 to +149.9 degrees: a remainder of 1715 gives 215, printed as "+21.5".
            // The sign is printed apart because -5 / 10 is 0 and would lose it: -5 must come out
            // as "-0.5".
            const int tenths = static_cast<int>((r >> n) % 3000) - 1500;
            std::snprintf(text, sizeof text, "T%d=%c%s%d.%dC", n, tenths < 0 ? '-' : '+',
                          (r >> 20) % 9 == 0 ? " " : "", std::abs(tenths) / 10,
                          std::abs(tenths) % 10);
            cells[n + 1] = (r >> (n + 3)) % 61 == 0 ? "T" + std::to_string(n) + "=-----C" : text;
        }
        // The column is drawn apart from the text, so a marker can land in a column it does not
        // belong to.
        if (r % 97 == 0)
            cells[(r >> 7) % 10] = odd[(r >> 3) % std::size(odd)];
        return cells;
    };
    // The seed is kept before the first draw and put back for reading; each pass must draw once
    // per row, or the texts would no longer match.
    std::uint32_t first = seed;
    for (std::size_t row = 0; row < rows; ++row)
        store.SetCells(row, rowText(row, next()), all);
    seed = first;
    std::string line;
    char out[512];
    for (std::size_t row = 0; row < rows; ++row) {
        const Cells cells = rowText(row, next());
        line.clear();
        for (const std::string& cell : cells)
            line.append(cell).push_back(';');
        const std::size_t written = store.WriteRow(row, ';', out, sizeof out);
        ASSERT_EQ(std::string_view(out, written), line) << "row " << row;
    }
    // Nearly all of them as numbers.
    EXPECT_LT(store.MemoryBytes(), rows * 30);
}

// A copy of the first rows' times, made into room taken beforehand: the
// same times, none of the rows beyond, and no new memory.
TEST(ReceiptTimes, FirstRowsCopiedIntoRoomMadeBefore) {
    ReceiptTimes times;
    // Times start at row 5 and skip multiples of 7, so both the empty start and the holes between
    // must survive the copy.
    for (std::size_t row = 5; row < 100; ++row)
        if (row % 7 != 0)
            times.Set(row, {1765000000000 + std::int64_t(row) * 1000, 60});
    // The first six rows hold one time, at row 5; the first five hold none, so that copy must be
    // empty. 200 asks for more rows than have times.
    const struct {
        std::size_t rows;
        bool any;
    } cases[] = {{100, true}, {200, true}, {40, true}, {6, true}, {5, false}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        ReceiptTimes room;
        room.MakeRoomFor(c.rows);
        const std::size_t roomBytes = room.MemoryBytes();
        times.CopyFirstRowsInto(room, c.rows);
        EXPECT_EQ(room.MemoryBytes(), roomBytes) << "no new memory";
        EXPECT_EQ(room.Any(), c.any);
        // Goes past 200, the largest request, to catch times beyond the copied rows.
        for (std::size_t row = 0; row < 210; ++row) {
            ReceiptTime want, got;
            const bool has = row < c.rows && times.Get(row, want);
            ASSERT_EQ(room.Get(row, got), has) << row;
            if (has) {
                EXPECT_EQ(got.unixMs, want.unixMs);
                EXPECT_EQ(got.utcOffsetMinutes, want.utcOffsetMinutes);
            }
        }
    }
}

// Readings go on after a long file loaded without times: only their rows
// take room for a time.
TEST(ReceiptTimes, KeptFromTheFirstRowWithATime) {
    ReceiptTimes times;
    const std::size_t loaded = 10000000;
    const ReceiptTime first{1765000000000, 60}, second{1765000003000, 60}, early{1765, -120};
    times.Set(loaded, first);
    times.Set(loaded + 1, second);
    // An entry for each of the ten million rows before the first time would take far more than
    // this.
    EXPECT_LT(times.MemoryBytes(), 1024u);
    ReceiptTime got;
    EXPECT_FALSE(times.Get(0, got));
    EXPECT_FALSE(times.Get(loaded - 1, got));
    ASSERT_TRUE(times.Get(loaded + 1, got));
    EXPECT_EQ(got.unixMs, second.unixMs);
    EXPECT_EQ(got.utcOffsetMinutes, 60);

    // An earlier row given a time later: both kept.
    times.Set(loaded - 3, early);
    ASSERT_TRUE(times.Get(loaded - 3, got));
    EXPECT_EQ(got.unixMs, early.unixMs);
    EXPECT_EQ(got.utcOffsetMinutes, -120);
    EXPECT_FALSE(times.Get(loaded - 2, got));
    ASSERT_TRUE(times.Get(loaded, got));
    EXPECT_EQ(got.unixMs, first.unixMs);

    // Keeps rows below 10000000, so the early time at 9999997 is left and Any stays true.
    times.Truncate(loaded);
    EXPECT_TRUE(times.Any());
    EXPECT_FALSE(times.Get(loaded, got));
    times.Truncate(5);
    EXPECT_FALSE(times.Any());
    // After everything is cut away a low row starts afresh, and the old times must not come back.
    times.Set(7, first);
    EXPECT_TRUE(times.Get(7, got));
    EXPECT_FALSE(times.Get(loaded - 3, got));
}
