// The measurement model on its own, without a window: where readings go,
// what a clear and a load leave, the limits' looks of the cells and the
// shown sensors, and what its listeners hear of each.
#include "model/MeasurementModel.h"
#include "pipeline/ReadingPipeline.h"
#include "store/MeasurementFile.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace dazod8o;

namespace {

// Every change told, in order, as one line each.
class Heard : public MeasurementListener {
public:
    void RowsAdded(std::size_t appended, std::int64_t placed) override {
        said.push_back("added " + std::to_string(appended) + " at " + std::to_string(placed));
    }
    void RowsCleared(std::size_t before) override {
        said.push_back("cleared " + std::to_string(before));
    }
    void RowsLoaded(std::size_t before) override {
        said.push_back("loaded " + std::to_string(before));
    }
    void LimitsChanged() override { said.push_back("limits"); }
    void MaskChanged() override { said.push_back("mask"); }
    std::vector<std::string> said;
};

std::string Reply(int n, const std::string& t1 = "+21.5C") {
    return "N:" + std::to_string(1000 + n) + " Time:12:00:00 T1=" + t1 +
           " T2=+22.0C T3=+22.5C T4=+23.0C T5=+23.5C T6=+24.0C T7=+24.5C T8=+25.0C\r\n";
}

// A model fed as the program feeds it: the pipeline places each reading and
// keeps the chart's index.
class ModelTest : public testing::Test {
protected:
    void SetUp() override {
        pipeline.SetTable(&model);
        pipeline.Add(model.ChartConsumer());
        model.AddListener(heard);
    }
    void Receive(int replies, const std::string& t1 = "+21.5C") {
        std::string text;
        for (int i = 0; i < replies; ++i)
            text += Reply(i, t1);
        pipeline.TakeBytes(text);
    }

    MeasurementModel model;
    ReadingPipeline pipeline{[] { return ReceiptTime{1767225600000, 60}; }};
    Heard heard;
};

TEST_F(ModelTest, ReadingsGoIntoTheNextRowAndGrowTheRowsPastTheFirstTwenty) {
    struct Case {
        int replies;
        int inUse;
        std::size_t rows;
        std::size_t appendedTold; // rows the listener heard appended
    };
    const Case cases[] = {
        {0, 0, 20, 0}, {1, 1, 20, 0}, {20, 20, 20, 0}, {21, 21, 21, 1}, {25, 25, 25, 5}};
    for (const Case& c : cases) {
        MeasurementModel fresh;
        Heard told;
        fresh.AddListener(told);
        ReadingPipeline feed;
        feed.SetTable(&fresh);
        std::string text;
        for (int i = 0; i < c.replies; ++i)
            text += Reply(i);
        feed.TakeBytes(text);
        EXPECT_EQ(fresh.RowsInUse(), c.inUse) << c.replies;
        EXPECT_EQ(fresh.RowCount(), c.rows) << c.replies;
        ASSERT_EQ(told.said.size(), static_cast<std::size_t>(c.replies)) << c.replies;
        std::size_t appended = 0;
        for (int i = 0; i < c.replies; ++i) {
            const bool grew = i >= 20;
            EXPECT_EQ(told.said[i],
                      "added " + std::to_string(grew ? 1 : 0) + " at " + std::to_string(i));
            appended += grew;
        }
        EXPECT_EQ(appended, c.appendedTold) << c.replies;
        if (c.replies > 0) {
            EXPECT_EQ(fresh.CellBytes(c.inUse - 1, 0), "N:" + std::to_string(999 + c.replies));
            EXPECT_EQ(fresh.CellBytes(c.inUse - 1, 9), "T8=+25.0C");
        }
        EXPECT_EQ(fresh.CellBytes(c.inUse, 0), "") << c.replies; // the next row is blank
        EXPECT_EQ(fresh.CellBytes(-1, 0), "");
        EXPECT_EQ(fresh.CellBytes(static_cast<int>(c.rows), 0), "");
    }
}

TEST_F(ModelTest, ReadingsKeepTheirTimeOfReceiptAndTheChartIndexFollows) {
    Receive(3);
    ReceiptTime when;
    ASSERT_TRUE(model.Receipts().Get(2, when));
    EXPECT_EQ(when.unixMs, 1767225600000);
    EXPECT_EQ(when.utcOffsetMinutes, 60);
    EXPECT_FALSE(model.Receipts().Get(3, when));
    float value = 0;
    ASSERT_TRUE(model.Chart().FirstOfRow(0, 2, value));
    EXPECT_FLOAT_EQ(value, 21.5f);
    ASSERT_TRUE(model.Chart().FirstOfRow(7, 2, value));
    EXPECT_FLOAT_EQ(value, 25.0f);
    EXPECT_FALSE(model.Chart().FirstOfRow(0, 3, value));
}

TEST_F(ModelTest, ClearingEmptiesEveryRowAndKeepsNineteenOfThoseUsedPastTheFirst) {
    struct Case {
        int replies;
        std::size_t rowsBefore, rowsAfter;
    };
    const Case cases[] = {{0, 20, 20},  {5, 20, 20},  {19, 20, 20},
                          {20, 20, 19}, {25, 25, 19}, {60, 60, 19}};
    for (const Case& c : cases) {
        MeasurementModel fresh;
        ReadingPipeline feed;
        feed.SetTable(&fresh);
        feed.Add(fresh.ChartConsumer());
        std::string text;
        for (int i = 0; i < c.replies; ++i)
            text += Reply(i);
        feed.TakeBytes(text);
        Heard told;
        fresh.AddListener(told);
        feed.Clear();
        EXPECT_EQ(told.said, std::vector<std::string>{"cleared " + std::to_string(c.rowsBefore)})
            << c.replies;
        EXPECT_EQ(fresh.RowsInUse(), 0) << c.replies;
        EXPECT_EQ(fresh.RowCount(), c.rowsAfter) << c.replies;
        ReceiptTime when;
        float value = 0;
        for (std::size_t row = 0; row < fresh.RowCount(); ++row) {
            ASSERT_EQ(fresh.CellBytes(static_cast<int>(row), 0), "") << c.replies << " " << row;
            ASSERT_FALSE(fresh.Receipts().Get(row, when));
            ASSERT_FALSE(fresh.Chart().FirstOfRow(0, row, value));
        }
        // The next reading starts again at the first row.
        feed.TakeBytes(Reply(7));
        EXPECT_EQ(fresh.CellBytes(0, 0), "N:1007");
        EXPECT_EQ(fresh.RowsInUse(), 1);
    }
}

TEST_F(ModelTest, LoadingPutsAFilesRowsInPlaceWithTheirCountInUse) {
    Receive(4);
    struct Case {
        std::size_t rows;
        int inUse;
    };
    const Case cases[] = {{1, 1}, {5, 3}, {30, 30}, {20, 0}};
    for (const Case& c : cases) {
        MeasurementStore rows;
        rows.AppendRows(c.rows);
        for (int row = 0; row < c.inUse; ++row) {
            rows.SetCell(static_cast<std::size_t>(row), 0, "N:" + std::to_string(row + 1));
            rows.SetCell(static_cast<std::size_t>(row), 2,
                         "T1=+" + std::to_string(row + 1) + ".0C");
        }
        const std::size_t before = model.RowCount();
        heard.said.clear();
        pipeline.Load(std::move(rows), c.inUse);
        EXPECT_EQ(heard.said, std::vector<std::string>{"loaded " + std::to_string(before)})
            << c.rows;
        EXPECT_EQ(model.RowsInUse(), c.inUse) << c.rows;
        EXPECT_EQ(model.RowCount(), c.rows) << c.rows;
        // No time of receipt came with the file; the chart reads its rows.
        ReceiptTime when;
        EXPECT_FALSE(model.Receipts().Get(0, when));
        float value = 0;
        if (c.inUse > 0) {
            EXPECT_EQ(model.CellBytes(0, 0), "N:1") << c.rows;
            ASSERT_TRUE(model.Chart().FirstOfRow(0, static_cast<std::size_t>(c.inUse - 1), value));
            EXPECT_FLOAT_EQ(value, static_cast<float>(c.inUse));
        } else {
            EXPECT_EQ(model.CellBytes(0, 0), "");
            EXPECT_FALSE(model.Chart().FirstOfRow(0, 0, value));
        }
    }
}

TEST_F(ModelTest, TheRowCapacityIsTheModelsOwnAndAFileReaderTakesIt) {
    EXPECT_EQ(model.RowCapacity(), kMaxMeasurementRows);
    MeasurementModel other;
    other.SetRowCapacity(3);
    EXPECT_EQ(other.RowCapacity(), 3u);
    EXPECT_EQ(model.RowCapacity(), kMaxMeasurementRows); // each model its own
    struct Case {
        int rows;
        bool full;
    };
    for (const Case& c : {Case{3, false}, Case{4, true}}) {
        std::string file;
        for (int i = 0; i < c.rows; ++i)
            file += "N:" + std::to_string(i) + ";T8=+8C;";
        MeasurementFileReader reader(other.RowCapacity());
        reader.Feed(file);
        EXPECT_EQ(reader.Finish().full, c.full) << c.rows;
    }
}

TEST_F(ModelTest, CellsLookAboveOrBelowTheLimitsOfTheirSensor) {
    Receive(2);
    struct Case {
        const char* name;
        std::optional<int> low, high; // sensor 1's, in tenths
        int row, col;
        CellLook look;
    };
    const Case cases[] = {
        {"above the high limit", std::nullopt, 200, 0, 2, CellLook::Above},
        {"below the low limit", 250, std::nullopt, 1, 2, CellLook::Below},
        {"between the limits", 200, 250, 0, 2, CellLook::Normal},
        {"on the high limit", std::nullopt, 215, 0, 2, CellLook::Normal},
        {"the number's column", std::nullopt, 200, 0, 0, CellLook::Normal},
        {"the time's column", std::nullopt, 200, 0, 1, CellLook::Normal},
        {"another sensor without limits", std::nullopt, 200, 0, 3, CellLook::Normal},
        {"a row not in use", std::nullopt, 200, 2, 2, CellLook::Normal},
        {"no row", std::nullopt, 200, -1, 2, CellLook::Normal},
    };
    for (const Case& c : cases) {
        AlarmSettings limits;
        limits.sensors[0].low = c.low;
        limits.sensors[0].high = c.high;
        heard.said.clear();
        model.ShowAlarmLimits(&limits);
        EXPECT_EQ(heard.said, std::vector<std::string>{"limits"}) << c.name;
        ASSERT_NE(model.AlarmLimits(), nullptr);
        EXPECT_EQ(model.AlarmLimits()->sensors[0].high, c.high) << c.name;
        EXPECT_EQ(model.LookOf(c.row, c.col), c.look) << c.name;
    }
    // The model keeps its own copy; none: every cell as before.
    model.ShowAlarmLimits(nullptr);
    EXPECT_EQ(model.AlarmLimits(), nullptr);
    EXPECT_EQ(model.LookOf(0, 2), CellLook::Normal);
}

TEST_F(ModelTest, TheShownSensorsAreAMaskEachToggleFlipsOneBitOf) {
    EXPECT_EQ(model.SensorMask(), 0u);
    struct Step {
        int toggled; // 0: the mask set whole
        std::uint32_t set, mask;
    };
    const Step steps[] = {{1, 0, 0x01}, {8, 0, 0x81}, {1, 0, 0x80}, {0, 0xFF, 0xFF}, {3, 0, 0xFB}};
    for (const Step& step : steps) {
        heard.said.clear();
        if (step.toggled)
            model.ToggleSensor(step.toggled);
        else
            model.SetSensorMask(step.set);
        EXPECT_EQ(model.SensorMask(), step.mask);
        EXPECT_EQ(heard.said, std::vector<std::string>{"mask"});
        for (int sensor = 1; sensor <= 8; ++sensor)
            EXPECT_EQ(model.SensorShown(sensor), ((step.mask >> (sensor - 1)) & 1u) != 0);
    }
}

TEST_F(ModelTest, AListenerRemovedHearsNoMore) {
    model.RemoveListener(heard);
    Receive(1);
    model.ToggleSensor(1);
    model.ShowAlarmLimits(nullptr);
    pipeline.Clear();
    EXPECT_TRUE(heard.said.empty());
}

} // namespace
