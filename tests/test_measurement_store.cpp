#include "store/MeasurementStore.h"

#include <gtest/gtest.h>

using namespace dazod8o;

TEST(MeasurementStore, KeepsCellsThroughGrowthEditsAndDeletes) {
    MeasurementStore store;
    store.AppendRows(3);
    std::array<std::string, 10> cells;
    std::array<bool, 10> present{};
    for (int c = 0; c < 10; ++c) {
        cells[c] = "cell" + std::to_string(c);
        present[c] = c != 1;
    }
    store.SetCells(1, cells, present);
    EXPECT_EQ(store.Cell(1, 0), "cell0");
    EXPECT_EQ(store.Cell(1, 1), "");
    EXPECT_EQ(store.Cell(1, 9), "cell9");
    EXPECT_TRUE(store.RowEmpty(0));

    // Long cells, bytes of every value, and a single-cell edit.
    const std::string wide(300, 'x');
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
    // The markers are not stored: ~60 bytes of text, ten heads, an offset,
    // and the chart's readings of the row (16 bytes, with room to grow).
    EXPECT_LT(store.MemoryBytes() / rows, 120u);
}
