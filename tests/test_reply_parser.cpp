/*
 * Feeds hand-made byte strings to ConsumeMeasurementReplies and checks two results together: the
 * replies its callback delivers and the number of bytes it reports as finished with. Replies are
 * turned into rows of strings, so that a whole reply compares in one step. The first tables parse
 * a text in a single call; the later tests play the receiver's part, appending bytes, parsing,
 * erasing what was consumed and going round again. The last test stands apart and holds
 * ReplyTimeoutMs to a table of fixed values.
 */
#include "readings/MeasurementReply.h"
#include "readings/ReplyTimeout.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

using namespace dazod8o;

namespace {

using Row = std::vector<std::string>; // ten cells; "-" for a cell not delimited

// A cell that was not delimited becomes "-", which tells it from one delimited but empty. A
// sensor's own dashes keep their "T3=" in front and cannot be mistaken for it.
Row Cells(const MeasurementReply& reply) {
    Row row;
    for (int i = 0; i < kColumnCount; ++i)
        row.push_back(reply.present[i] ? reply.cells[i] : "-");
    return row;
}

struct Parse {
    std::vector<Row> rows;
    std::size_t consumed;
};

Parse ParseAll(const std::string& pending) {
    Parse parse;
    parse.consumed = ConsumeMeasurementReplies(
        pending, [&](const MeasurementReply& reply) { parse.rows.push_back(Cells(reply)); });
    return parse;
}

// 102 bytes: 100 up to and including the last C, then the two of the line end.
const std::string kReply = "N:0001 Time:12:00:00 T1=+21.5C T2=+21.6C T3=+21.7C T4=+21.8C "
                           "T5=+21.9C T6=+22.0C T7=+22.1C T8=+22.2C\r\n";
const Row kRow = {"N:0001",    "Time:12:00:00", "T1=+21.5C", "T2=+21.6C", "T3=+21.7C",
                  "T4=+21.8C", "T5=+21.9C",     "T6=+22.0C", "T7=+22.1C", "T8=+22.2C"};

} // namespace

TEST(MeasurementReplyParser, CutsRepliesIntoCells) {
    const std::string second = "N:0002 Time:12:00:05 T1=-3.5C T2=+0.0C T3=-----C T4=+1.0C "
                               "T5=+1.1C T6=+1.2C T7=+1.3C T8=+1.4C\r\n";
    const Row secondRow = {"N:0002",   "Time:12:00:05", "T1=-3.5C", "T2=+0.0C", "T3=-----C",
                           "T4=+1.0C", "T5=+1.1C",      "T6=+1.2C", "T7=+1.3C", "T8=+1.4C"};
    const std::string dashes = "N:0003 Time:12:00:10 T1=+1.0C T2=+2.0C T3=+3.0C T4=+4.0C "
                               "T5=+5.0C T6=+6.0C T7=+7.0C T8=----";
    const Row dashesRow = {"N:0003",   "Time:12:00:10", "T1=+1.0C", "T2=+2.0C", "T3=+3.0C",
                           "T4=+4.0C", "T5=+5.0C",      "T6=+6.0C", "T7=+7.0C", "T8=----"};
    const std::string longField = "N:0001 Time:12:00:00 T1=+21.5C and then some more noise "
                                  "T2=+1C T3=+1C T4=+1C T5=+1C T6=+1C T7=+1C T8=+1C";
    const struct {
        const char* name;
        std::string pending;
        std::vector<Row> rows;
        // Where the last finished reply stops, which is its C and not the line end: 102 - 2 = 100
        // for kReply. Without separators the byte before the next marker is dropped as if it were
        // one, so "N:0001Time:" gives "N:000". Of 28 bytes of garbage 24 go; the four kept are one
        // fewer than "Time:" has, so a marker cut in two can still be completed.
        std::size_t consumed;
    } cases[] = {
        {"complete", kReply, {kRow}, kReply.size() - 2},
        {"cut before the C", kReply.substr(0, kReply.find("+22.2") + 5), {}, 0},
        {"only T1..T8",
         "T1=+1.0C T2=+2.0C T3=+3.0C T4=+4.0C T5=+5.0C T6=+6.0C T7=+7.0C T8=+8.0C",
         {{"-", "-", "T1=+1.0C", "T2=+2.0C", "T3=+3.0C", "T4=+4.0C", "T5=+5.0C", "T6=+6.0C",
           "T7=+7.0C", "T8=+8.0C"}},
         71},
        {"missing Time:",
         "N:0007 T1=+1C T2=+2C T3=+3C T4=+4C T5=+5C T6=+6C T7=+7C T8=+8C",
         {{"-", "-", "T1=+1C", "T2=+2C", "T3=+3C", "T4=+4C", "T5=+5C", "T6=+6C", "T7=+7C",
           "T8=+8C"}},
         62},
        {"no separators",
         "N:0001Time:12:00:00T1=+1.0CT2=+2.0CT3=+3.0CT4=+4.0CT5=+5.0CT6=+6.0CT7=+7.0CT8=+8.0C",
         {{"N:000", "Time:12:00:0", "T1=+1.0", "T2=+2.0", "T3=+3.0", "T4=+4.0", "T5=+5.0",
           "T6=+6.0", "T7=+7.0", "T8=+8.0C"}},
         83},
        {"a long field is kept whole",
         longField,
         {{"N:0001", "Time:12:00:00", "T1=+21.5C and then some more noise", "T2=+1C", "T3=+1C",
           "T4=+1C", "T5=+1C", "T6=+1C", "T7=+1C", "T8=+1C"}},
         longField.size()},
        {"two replies together",
         kReply + second,
         {kRow, secondRow},
         kReply.size() + second.size() - 2},
        {"garbage only: all but a possible marker start goes",
         "\x01\x02garbage without any marker",
         {},
         24},
        {"empty", "", {}, 0},
        // A sensor that is not there, sent without its unit: the line's end
        // ends the reply, and the next reply stays whole.
        {"T8 as dashes without a unit, then a whole reply",
         dashes + "\r\n" + kReply,
         {dashesRow, kRow},
         dashes.size() + 2 + kReply.size() - 2},
        {"T8 as dashes, its line not ended yet", dashes, {}, 0},
        {"T8 as dashes and a blank before the line end",
         dashes + " \r\n",
         {dashesRow},
         dashes.size()},
    };
    for (const auto& c : cases) {
        const Parse parse = ParseAll(c.pending);
        EXPECT_EQ(parse.rows, c.rows) << c.name;
        EXPECT_EQ(parse.consumed, c.consumed) << c.name;
    }
}

TEST(MeasurementReplyParser, AReplyArrivingInPiecesCompletesOnce) {
    std::string pending;
    std::vector<Row> rows;
    // Seven does not divide 102, so the cuts fall inside markers and values. The last C comes with
    // the 15th piece, the four bytes from position 98; until then the reply must neither be
    // delivered nor lose its start.
    for (std::size_t at = 0; at < kReply.size(); at += 7) {
        pending += kReply.substr(at, 7);
        const std::size_t done = ConsumeMeasurementReplies(
            pending, [&](const MeasurementReply& reply) { rows.push_back(Cells(reply)); });
        pending.erase(0, done);
    }
    EXPECT_EQ(rows, std::vector<Row>{kRow});
    EXPECT_EQ(pending, "\r\n");
}

TEST(MeasurementReplyParser, NothingCompleteIsLostAroundBrokenRepliesAndNuls) {
    const std::string broken = "N:0002 Time:12:00:01 T1=+21.5C T2=+21.6C T3=+2\r\n";
    const std::string noUnit = "N:0003 Time:12:00:02 T1=+1 T2=+1 T3=+1 T4=+1 T5=+1 T6=+1 T7=+1 "
                               "T8=+1\r\n";
    const struct {
        const char* name;
        std::string pending;
        // A reply whose T8 has a value but no C is given up when the next one starts, unlike
        // dashes without a unit, which the line end completes.
        std::size_t rows;
    } cases[] = {
        {"broken reply before a whole one", broken + kReply, 1},
        {"reply without its unit before a whole one", noUnit + kReply, 1},
        {"NUL inside a reply drops that reply", kReply.substr(0, 20) + '\0' + kReply, 1},
        {"NUL between replies", kReply + '\0' + kReply, 2},
        {"garbage between replies", kReply + "\x7f#@!?zq" + kReply, 2},
    };
    for (const auto& c : cases) {
        const Parse parse = ParseAll(c.pending);
        ASSERT_EQ(parse.rows.size(), c.rows) << c.name;
        for (const Row& row : parse.rows)
            EXPECT_EQ(row, kRow) << c.name;
    }
}

TEST(MeasurementReplyParser, IncompleteTextKeepsOnlyWhatMayStillBecomeAReply) {
    // Garbage before a reply's start goes; a marker's first letters stay.
    EXPECT_EQ(ParseAll("noise noise N:0001 Time:1").consumed, 12u);
    EXPECT_EQ(ParseAll("noise noise T").consumed, 9u);
}

// The bytes as the receive buffer lets them in: at most 1023 wait at a time,
// and only what the parser finishes with makes room for more.
std::size_t RowsThroughTheBuffer(const std::string& stream) {
    std::string pending;
    std::size_t at = 0, rows = 0;
    for (;;) {
        // Cannot wrap below zero: pending is topped up to 1023 at most.
        const std::size_t room = 1023 - pending.size();
        pending += stream.substr(at, room);
        // Held at the stream's size, because substr throws for a start beyond the end but gives an
        // empty string at the end.
        at = std::min(stream.size(), at + room);
        const std::size_t done =
            ConsumeMeasurementReplies(pending, [&](const MeasurementReply&) { ++rows; });
        pending.erase(0, done);
        // After topping up, either the buffer is full or the stream is used up, so a round that
        // consumes nothing ends the loop. A parser that jams therefore shows as too few rows and
        // not as a test that hangs.
        if (done == 0 && (at == stream.size() || pending.size() == 1023))
            return rows; // stuck, or all read
    }
}

TEST(MeasurementReplyParser, NoiseAfterABrokenReplyNeverStopsTheRepliesAfterIt) {
    // 1100 bytes are more than the 1023 that may wait, so a parser holding on to the broken start
    // before them would fill the buffer and reach no later reply. Nine rows are due: one ahead of
    // the noise, eight after it.
    std::string noise;
    for (int i = 0; i < 1100; ++i)
        noise += "\x55\xaa#~ex3"[i % 7];
    std::string replies;
    for (int i = 0; i < 8; ++i)
        replies += kReply;
    const struct {
        const char* name;
        std::string stream;
    } cases[] = {
        {"a reply broken after T1, then noise", "N:0900 Time:12:00:00 T1=+21.5C " + noise},
        {"a reply start, then more than a buffer of filler", "N:0901 " + std::string(2000, 'x')},
        {"a start without N:, then noise", "T1=+21.5C T2=" + noise + noise},
        {"noise alone", noise + noise},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RowsThroughTheBuffer(kReply + c.stream + replies), 9u) << c.name;
}

// In this table 10 ms is the least answer, given from 19200 baud up even for a count of 1000, and
// 0 baud answers as 1200 does.
TEST(ReplyTimeout, FollowsTheDevicesIntegerFormula) {
    const struct {
        std::int32_t baud, count, ms;
    } cases[] = {
        {1200, 3, 134},    {2400, 3, 72},   {4800, 3, 25},  {9600, 8, 12},      {19200, 3, 10},
        {19200, 1000, 10}, {38400, 32, 10}, {57600, 3, 10}, {115200, 1000, 10}, {9600, 100, 42},
        {1200, 32, 1341},  {600, 3, 509},   {0, 3, 134},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplyTimeoutMs(c.baud, c.count), c.ms) << c.baud << " baud, " << c.count;
}
