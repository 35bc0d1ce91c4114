// The one path of a reading: reply streams in, and what each consumer was
// handed, in order.
#include "pipeline/ReadingPipeline.h"
#include "store/MeasurementStore.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace dazod8o;

namespace {

// A table by the program's rules: the next row, appended when missing, only
// delimited cells written.
struct RowsTable : ReadingTable {
    MeasurementStore rows;
    // The row the next reading goes to, not the number of rows in the store: rows may hold empty
    // ones past it.
    int count = 0;
    std::vector<std::string>* log = nullptr;

    // Two empty rows to begin with, so Place first has to append for the third reading.
    RowsTable() { rows.AppendRows(2); }
    std::int64_t Place(const Reading& reading) override {
        // A row is made before the reading is looked at; if the reading then stores nothing, count
        // stays and the next one takes that row.
        if (static_cast<std::size_t>(count) >= rows.RowCount())
            rows.AppendRows(1);
        if (!reading.AnyPresent())
            return -1;
        rows.SetCells(static_cast<std::size_t>(count), reading.cells, reading.present);
        return count++;
    }
    void ClearRows() override {
        rows.ClearCells();
        count = 0;
    }
    void LoadRows(MeasurementStore&& loaded, int loadedCount) override {
        rows = std::move(loaded);
        // A loaded table can have more rows than readings: with 31 rows and a count of 30, the
        // next reading goes to row 30.
        count = loadedCount;
    }
    const MeasurementStore& Rows() const override { return rows; }
};

// Writes down everything it is handed, as one line each.
struct Recorder : ReadingConsumer {
    std::vector<std::string> seen;
    void Take(const Reading& reading, std::int64_t row) override {
        std::string line = "row " + std::to_string(row) + ":";
        // A cell that is not present shows as "-", which keeps the others in place: number, time,
        // then T1 to T8.
        for (std::size_t c = 0; c < reading.cells.size(); ++c)
            line += " " + (reading.present[c] ? reading.cells[c] : std::string("-"));
        seen.push_back(line);
    }
    void Cleared() override { seen.push_back("cleared"); }
    void Loaded(const MeasurementStore& rows) override {
        seen.push_back("loaded " + std::to_string(rows.RowCount()) + " rows");
    }
};

std::string Reply(int number, const char* t1 = "+21.5") {
    char text[160];
    std::snprintf(text, sizeof text,
                  "N:%04d Time:12:00:%02d T1=%sC T2=+21.6C T3=+21.7C T4=+21.8C T5=+21.9C "
                  "T6=+22.0C T7=+22.1C T8=+22.2C\r\n",
                  number, number % 60, t1);
    return text;
}

// What a recorder writes down for Reply(number, t1) stored in `row`.
std::string Row(int row, int number, const char* t1 = "+21.5") {
    const std::string reply = Reply(number, t1);
    // Drops the "\r\n"; the rest equals the recorder's line, since Reply puts one space between
    // cells, as Take does.
    return "row " + std::to_string(row) + ": " + reply.substr(0, reply.size() - 2);
}

// A step of a stream: bytes arriving, or the table cleared.
struct Step {
    std::string bytes;
    bool clear = false;
};

// Feeds the steps as the link's buffer would: what the pipeline leaves waits
// for the next bytes.
void Feed(ReadingPipeline& pipeline, const std::vector<Step>& steps) {
    std::string pending;
    for (const Step& step : steps) {
        // Clear leaves the pending bytes alone: 40 bytes of a reply fed before it still join the
        // rest fed after it, and the whole reading lands in row 0.
        if (step.clear) {
            pipeline.Clear();
            continue;
        }
        pending += step.bytes;
        // TakeBytes tells how many leading bytes it is done with; just those go, so an unfinished
        // reply is offered again with more behind it.
        pending.erase(0, pipeline.TakeBytes(pending));
    }
}

} // namespace

TEST(ReadingPipeline, EveryConsumerGetsEachReadingInOrder) {
    const std::string one = Reply(1), two = Reply(2);
    const std::string noise = "\x01\xff garbage T5= N T1 \x7f";
    const std::string broken = "N:0009 Time:12:00:09 T1=+1.0C T2=";
    // What goes in, and what both consumers must have seen. The T8 split falls after "+22", inside
    // the value, so a reading told too early would show a cut cell.
    const struct {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> seen;
    } cases[] = {
        {"whole", {{one}}, {Row(0, 1)}},
        {"split in the T8 field",
         {{one.substr(0, one.find("+22.2") + 3)}, {one.substr(one.find("+22.2") + 3)}},
         {Row(0, 1)}},
        {"a byte at a time", {}, {Row(0, 1), Row(1, 2)}},
        {"glued", {{one + two}}, {Row(0, 1), Row(1, 2)}},
        {"glued and split between them",
         {{one + two.substr(0, 3)}, {two.substr(3)}},
         {Row(0, 1), Row(1, 2)}},
        {"noise before, between and after",
         {{noise + one + noise}, {two + noise}},
         {Row(0, 1), Row(1, 2)}},
        {"a broken reply and noise before a whole one", {{broken + noise + one}}, {Row(0, 1)}},
        {"a broken reply given up after 256 bytes",
         {{broken + std::string(300, 'x')}, {one}},
         {Row(0, 1)}},
        {"a clear in the middle", {{one}, {"", true}, {two}}, {Row(0, 1), "cleared", Row(0, 2)}},
        {"a clear between the halves of a reply",
         {{two.substr(0, 40)}, {"", true}, {two.substr(40)}},
         {"cleared", Row(0, 2)}},
        {"only the sensors",
         {{"T1=+1.0C T2=+2.0C T3=+3.0C T4=+4.0C T5=+5.0C T6=+6.0C T7=+7.0C T8=+8.0C"}},
         {"row 0: - - T1=+1.0C T2=+2.0C T3=+3.0C T4=+4.0C T5=+5.0C T6=+6.0C T7=+7.0C "
          "T8=+8.0C"}},
    };
    for (const auto& c : cases) {
        std::vector<Step> steps = c.steps;
        // No steps in a case stands for one + two sent one byte per step, 204 steps in all.
        if (steps.empty())
            for (char byte : one + two)
                steps.push_back({std::string(1, byte)});
        RowsTable table;
        Recorder first, second;
        ReadingPipeline pipeline;
        pipeline.SetTable(&table);
        pipeline.Add(first);
        pipeline.Add(second);
        Feed(pipeline, steps);
        EXPECT_EQ(first.seen, c.seen) << c.name;
        EXPECT_EQ(second.seen, c.seen) << c.name;
    }

    // Two replies cut into three pieces at every pair of places.
    const std::string both = one + two;
    // The first cut goes through 0, 7, 14 up to 203 of the 204 bytes, the second through every
    // place from there to the end. Equal cuts leave the middle piece empty, which must change
    // nothing.
    for (std::size_t a = 0; a <= both.size(); a += 7)
        for (std::size_t b = a; b <= both.size(); ++b) {
            RowsTable table;
            Recorder recorder;
            ReadingPipeline pipeline;
            pipeline.SetTable(&table);
            pipeline.Add(recorder);
            Feed(pipeline, {{both.substr(0, a)}, {both.substr(a, b - a)}, {both.substr(b)}});
            ASSERT_EQ(recorder.seen, (std::vector<std::string>{Row(0, 1), Row(1, 2)}))
                << "cut at " << a << " and " << b;
        }
}

TEST(ReadingPipeline, AReadingCarriesItsValuesAndWhenItCame) {
    struct Keeper : ReadingConsumer {
        std::vector<Reading> readings;
        void Take(const Reading& reading, std::int64_t) override { readings.push_back(reading); }
    } keeper;
    // A clock that stands still, so the receipt time of both readings is known exactly.
    ReadingPipeline pipeline([] { return ReceiptTime{1765800000123, 60}; });
    pipeline.Add(keeper);
    const std::string odd = "N:12a Time: 08:15:00 T1=-3.5C T2=+0.0C T3=-----C T4=+ 21.5C "
                            "T5=+21.53C T6=T6=C T7=+1e999C T8=-0.05C";
    // Both replies arrive in one piece, and the second has no line end: the closed T8 field is
    // enough to finish it.
    Feed(pipeline, {{Reply(42, "-12.3") + odd}});
    ASSERT_EQ(keeper.readings.size(), 2u);

    const Reading& first = keeper.readings[0];
    EXPECT_EQ(first.number, 42);
    EXPECT_EQ(first.time, "12:00:42");
    // Tenths of a degree as whole numbers: "-12.3" gives -123 and "+22.2" gives 222.
    EXPECT_EQ(first.tenths[0], -123);
    EXPECT_EQ(first.tenths[7], 222);
    EXPECT_EQ(first.received.unixMs, 1765800000123);
    EXPECT_EQ(first.received.utcOffsetMinutes, 60);

    const Reading& second = keeper.readings[1];
    EXPECT_FALSE(second.number.has_value()); // not digits
    EXPECT_EQ(second.time, "08:15:00");
    // Rounded to the nearest tenth: 21.53 gives 215, and -0.05, halfway between 0 and -1, goes
    // away from zero to -1. A space after the sign is accepted; dashes, a stray "T6=" and the
    // out-of-range 1e999 give no value, which is not the same as the 0 of T2.
    const std::optional<std::int32_t> tenths[8] = {
        -35, 0, std::nullopt, 215, 215, std::nullopt, std::nullopt, -1};
    for (int n = 0; n < 8; ++n)
        EXPECT_EQ(second.tenths[n], tenths[n]) << "T" << n + 1;
    EXPECT_EQ(second.cells[6], "T5=+21.53C"); // the device's text stays as it came
}

TEST(ReadingPipeline, ConsumersHearOfALoadedFileAndNothingWithoutATable) {
    RowsTable table;
    Recorder recorder;
    ReadingPipeline pipeline;
    pipeline.Add(recorder);
    // Without a table the reading still reaches the consumer, with row -1.
    Feed(pipeline, {{Reply(1)}});
    pipeline.Load(MeasurementStore{}, 0); // no table: nothing to load into
    pipeline.SetTable(&table);
    MeasurementStore file;
    file.AppendRows(31);
    pipeline.Load(std::move(file), 30);
    Feed(pipeline, {{Reply(31)}});
    pipeline.Remove(recorder);
    Feed(pipeline, {{Reply(32)}});
    EXPECT_EQ(recorder.seen, (std::vector<std::string>{Row(-1, 1), "loaded 31 rows", Row(30, 31)}));
    // 30 loaded and two placed: a removed consumer hears nothing more, while the table still takes
    // reading 32.
    EXPECT_EQ(table.count, 32);
}

// The port gone while measuring: consumers hear of it at once, and of the
// gap, with the readings the usual pace would have brought, when it ends.
TEST(ReadingPipeline, ALinkGapIsToldWithTheReadingsItCost) {
    struct Watcher : ReadingConsumer {
        std::vector<std::string> seen;
        void Take(const Reading&, std::int64_t) override {}
        void LinkLost(const ReceiptTime& from) override {
            seen.push_back("lost " + std::to_string(from.unixMs));
        }
        void GapEnded(const LinkGap& gap) override {
            seen.push_back("gap " + std::to_string(gap.from.unixMs) + ".." +
                           std::to_string(gap.to.unixMs) + " " + std::to_string(gap.expected));
        }
    };
    struct Case {
        const char* what;
        std::vector<std::int64_t> readingsAt; // then the port goes at 100000
        std::int64_t backAt;
        bool backOrEnded; // true: the port is back; false: measuring ends
        std::vector<std::string> seen;
    };
    // The expected count is the length of the gap over the median interval, cut to a whole number.
    // In the second case the intervals are 1000, 1000, 10, 1000, 1000 and 3000 ms: the median
    // gives 60000 / 1000 = 60, where the mean of about 1167 would give 51. In the third, 30.5
    // becomes 30. With no readings there is no interval, hence 0.
    const std::vector<Case> cases = {
        {"no pace known", {}, 160000, true, {"lost 100000", "gap 100000..160000 0"}},
        // One glued pair and one late reply do not set the pace: 1 s does.
        {"pace of the median",
         {90000, 91000, 92000, 92010, 93000, 94000, 97000},
         160000,
         true,
         {"lost 100000", "gap 100000..160000 60"}},
        {"measuring ended",
         {98000, 99000, 100000},
         130500,
         false,
         {"lost 100000", "gap 100000..130500 30"}},
    };
    for (const Case& c : cases) {
        std::int64_t now = 0;
        // The clock reads now by reference, so setting now decides when each reading and link
        // change happens.
        ReadingPipeline pipeline([&now] { return ReceiptTime{now, 0}; });
        Watcher watcher;
        pipeline.Add(watcher);
        for (std::int64_t at : c.readingsAt) {
            now = at;
            Feed(pipeline, {{Reply(1)}});
        }
        now = 100000;
        pipeline.LinkChanged(true); // open as it was: nothing
        pipeline.LinkChanged(false);
        // A later report of the same loss must not move the start: the gap is told from 100000,
        // not from 100050.
        now = 100050;
        pipeline.LinkChanged(false); // still gone: told once
        now = c.backAt;
        if (c.backOrEnded)
            pipeline.LinkChanged(true);
        else
            pipeline.LinkEnded();
        pipeline.LinkEnded(); // no gap going on: nothing
        EXPECT_EQ(watcher.seen, c.seen) << c.what;
    }
}
