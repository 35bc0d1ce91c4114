/*
 * These GoogleTest cases pin down how text commands for a device are built, how its reply lines
 * are read, and how a step engine walks through scripts of sending, checking, acting and
 * reporting. Command builders and reply readers are tried first with tables of exact strings, then
 * again through the step codes that select them and the DeviceReadout they fill. The engine runs
 * against a recording fake that implements StepActions: Run performs steps until one has to wait,
 * and HandleReply offers one line to the waiting step. The last cases cover sorting raw bytes into
 * measurements and a reply, and scripts that read a setting back after it is written.
 */
#include "extended/CommandModeBytes.h"
#include "extended/ExtendedProtocol.h"
#include "extended/StepEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace dazod8o;

namespace {

// Builds a local calendar time from ordinary numbers, undoing the offsets of std::tm: years count
// from 1900 and months from 0. The default time has single-digit parts so that a missing leading
// zero in a command would show.
std::tm Day(int year, int month, int day, int hour = 9, int minute = 5, int second = 3) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // A negative value makes mktime work out for itself whether daylight saving applies. With 0, a
    // summer date could come back with its hour shifted.
    t.tm_isdst = -1;
    std::mktime(&t); // fills in the weekday
    return t;
}

} // namespace

// Switch n is bit n-1 of the value: 0x09 is binary 1001, so switches 1 and 4 are on. 0xFFC0 has
// only bits above the sixth, so all six come out as 0.
TEST(ExtendedCommands, SendersPutExactBytesOnTheWire) {
    const struct {
        std::string made, expected;
    } cases[] = {
        {SwitchesCommand(0x09), "ATS500= 1=1 2=0 3=0 4=1 5=0 6=0\r"},
        {SwitchesCommand(0x00), "ATS500= 1=0 2=0 3=0 4=0 5=0 6=0\r"},
        {SwitchesCommand(0x3F), "ATS500= 1=1 2=1 3=1 4=1 5=1 6=1\r"},
        {SwitchesCommand(0xFFC0), "ATS500= 1=0 2=0 3=0 4=0 5=0 6=0\r"}, // only six switches
        {PeriodCommand(0, 1, 30), "ATS501=00:01:30\r"},
        {PeriodCommand(0, 0, 0), "ATS501=00:00:00\r"},
        {PeriodCommand(23, 59, 59), "ATS501=23:59:59\r"},
        {ClockTimeCommand(Day(2014, 1, 6)), "AT$S230=09:05:03\r"},
        {ClockDateCommand(Day(2014, 1, 6)), "AT$S231=2014-01-06-1\r"}, // a Monday
        {ClockDateCommand(Day(2014, 1, 11)), "AT$S231=2014-01-11-6\r"},
        {ClockDateCommand(Day(2014, 1, 12)), "AT$S231=2014-01-12-7\r"}, // Sunday is 7
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.made, c.expected);
}

// The tag may stand anywhere in the line, and reading starts right after it, so leading noise does
// no harm. Blanks serve as separators as well as colons: "1 2 3" reads as 01:02:03. One missing or
// out-of-range field rejects the whole reply.
TEST(ExtendedReplies, TimeAndDateChecksAcceptOnlyValuesInRange) {
    const struct {
        const char* line;
        bool accepted;
        int h, m, s;
    } times[] = {
        {"AT$S501<23:59:59", true, 23, 59, 59},
        {"AT$S501<24:00:00", false, 0, 0, 0},
        {"AT$S501<00:60:00", false, 0, 0, 0},
        {"noise AT$S501< 1 2 3", true, 1, 2, 3},
        {"AT$S501<12:30", false, 0, 0, 0},
        {"AT$S501<", false, 0, 0, 0},
        {"AT$S503<08:30:00", false, 0, 0, 0}, // another register's tag
        {"OK", false, 0, 0, 0},
    };
    for (const auto& c : times) {
        const auto time = ReadTimeReply(c.line, "AT$S501<");
        // The expected numbers in rejected rows are only fillers; they are compared just when a
        // time was returned.
        ASSERT_EQ(time.has_value(), c.accepted) << c.line;
        if (time) {
            EXPECT_EQ(time->hours, c.h) << c.line;
            EXPECT_EQ(time->minutes, c.m) << c.line;
            EXPECT_EQ(time->seconds, c.s) << c.line;
        }
    }
    // This reader refuses a faulty date as a whole, unlike ReadClockDateReply, which puts a
    // default in place of each bad field. The weekday has to be present even though only year,
    // month and day are compared here.
    EXPECT_FALSE(ReadCycleDateReply("AT$S502<2108-01-01-1"));
    EXPECT_FALSE(ReadCycleDateReply("AT$S502<2014-01-06-8")); // weekday 8
    EXPECT_FALSE(ReadCycleDateReply("AT$S502<2014-01-06"));   // line ends early
    const auto date = ReadCycleDateReply("AT$S502<2014-01-06-1");
    // Has to be an ASSERT: the lines below dereference the optional, which is undefined when it is
    // empty.
    ASSERT_TRUE(date);
    EXPECT_EQ(date->year, 2014);
    EXPECT_EQ(date->month, 1);
    EXPECT_EQ(date->day, 6);
}

// Each clock field is judged alone. In 25:61:07 the hour and minute become 00 while the valid 07
// stays, and missing fields also become 00. A time without its tag gives no value at all.
TEST(ExtendedReplies, ClockRepliesReplaceWhatIsOutOfRange) {
    EXPECT_EQ(ReadClockTimeReply("AT$S230<25:61:07"), "00:00:07");
    EXPECT_EQ(ReadClockTimeReply("AT$S230<7:8:9"), "07:08:09");
    EXPECT_EQ(ReadClockTimeReply("AT$S230<12"), "12:00:00");
    EXPECT_FALSE(ReadClockTimeReply("12:00:00"));

    // The defaults are 1980, 01, 01 and weekday 1. "2014-02" keeps its year and month and gets
    // only the day and weekday from the defaults, while an empty line gets all four.
    const struct {
        const char* line;
        const char* date;
        int weekday;
    } dates[] = {
        {"AT$S231<1975-13-00-9", "1980-01-01", 1}, {"AT$S231<2014-01-12-7", "2014-01-12", 7},
        {"2014-01-05-7", "2014-01-05", 7}, // no tag: read from the line start
        {"AT$S231<2014-02", "2014-02-01", 1},      {"", "1980-01-01", 1},
    };
    for (const auto& c : dates) {
        const ClockDate date = ReadClockDateReply(c.line);
        EXPECT_EQ(date.date, c.date) << c.line;
        EXPECT_EQ(date.weekday, c.weekday) << c.line;
    }
}

// The measurement number wraps to 16 bits: -5 becomes 65536 - 5 = 65531, and 70000 becomes 4464.
// Text without digits reads as 0, so only a missing tag yields no value.
TEST(ExtendedReplies, NumbersSwitchesAndTexts) {
    EXPECT_EQ(ReadMeasurementNumberReply("AT$S504<  -5"), 65531);
    EXPECT_EQ(ReadMeasurementNumberReply("AT$S504<123"), 123);
    EXPECT_EQ(ReadMeasurementNumberReply("AT$S504<70000"), 70000 - 65536);
    EXPECT_EQ(ReadMeasurementNumberReply("AT$S504<abc"), 0);
    EXPECT_FALSE(ReadMeasurementNumberReply("AT$S503<1"));

    // The reader changes the given value in place, pair by pair, and leaves unnamed switches as
    // they were: from 0x03, "4=1" gives 0x0B and "1=0" then gives 0x0A. A bad pair ends the list
    // but keeps what came before it, so "1=1 2=7 3=1" ends at 0x01, not 0x05. The reply still
    // counts as accepted.
    const struct {
        const char* line;
        std::uint16_t before;
        bool accepted;
        std::uint16_t after;
    } switches[] = {
        {"AT$S500< 1=1 2=0 3=0 4=1 5=0 6=0", 0x3F, true, 0x09},
        {"AT$S500< 4=1 1=0 9=1 2=1", 0x03, true, 0x0A}, // stops at 9: switch 2 unchanged
        {"AT$S500< 1=1 2=7 3=1", 0x00, true, 0x01},     // value 7 stops the list
        {"AT$S500<", 0x15, true, 0x15},
        {"AT$S500< 0=1 1=1", 0x00, true, 0x00},
        {"AT$S501< 1=1", 0x00, false, 0x00},
    };
    for (const auto& c : switches) {
        // A fresh copy for each row, since the reader writes through its reference. The last row
        // also shows that a reply with the wrong tag leaves the value alone.
        std::uint16_t value = c.before;
        EXPECT_EQ(ReadSwitchesReply(c.line, value), c.accepted) << c.line;
        EXPECT_EQ(value, c.after) << c.line;
    }

    // An empty text after the tag is a valid result, distinct from no result when the tag is
    // absent. Trailing blanks are kept. HasOk looks for the letters anywhere in the line, so "NOK"
    // passes too.
    EXPECT_EQ(ReadTextReply("AT/V<", "AT/V<"), "");
    EXPECT_EQ(ReadTextReply("xAT/N<D8O 42 ", "AT/N<"), "D8O 42 ");
    EXPECT_FALSE(ReadTextReply("AT/N<1", "AT/V<"));
    EXPECT_TRUE(HasOk("NOK"));
    EXPECT_TRUE(HasOk("OK"));
    EXPECT_FALSE(HasOk(""));
    EXPECT_FALSE(HasOk("ERROR"));
}

// The whole text has to be one number, though blanks around it and a plus sign are allowed. Minus
// zero counts as 0, and a number too large for an int is rejected rather than wrapped into range.
TEST(ExtendedReplies, PeriodFieldsMustBeWholeNumbersInRange) {
    const struct {
        const char* text;
        int max;
        int value; // -1: rejected
    } cases[] = {
        {" 7 ", 23, 7}, {"05", 59, 5},           {"+3", 59, 3},  {"0", 23, 0},
        {"24", 23, -1}, {"60", 59, -1},          {"-1", 59, -1}, {"1.5", 59, -1},
        {"", 59, -1},   {"1a", 59, -1},          {"+", 59, -1},  {" ", 59, -1},
        {"-0", 59, 0},  {"99999999999", 59, -1},
    };
    for (const auto& c : cases) {
        const auto value = ReadPeriodField(c.text, c.max);
        // -1 can stand for a rejection because no accepted row expects a negative value. The
        // quotes make blank and empty inputs visible in a failure message.
        EXPECT_EQ(value.value_or(-1), c.value) << '"' << c.text << '"';
    }
}

// The readout and the clock time are both passed in, but only the switch, period and clock
// commands carry values from them; the queries are fixed text.
TEST(ExtendedSteps, EveryStepCodeSendsItsExactBytes) {
    DeviceReadout values;
    values.switches = 0x09;
    values.periodHours = 0;
    values.periodMinutes = 1;
    values.periodSeconds = 30;
    const std::tm monday = Day(2014, 1, 6);
    const std::map<StepCode, std::string> sent = {
        {StepCode::SendEscape, "+++"},
        {StepCode::SendOnline, "ATO\r"},
        {StepCode::SendSwitches, "ATS500= 1=1 2=0 3=0 4=1 5=0 6=0\r"},
        {StepCode::QuerySwitches, "ATS500>\r"},
        {StepCode::SendPeriod, "ATS501=00:01:30\r"},
        {StepCode::QueryPeriod, "ATS501>\r"},
        {StepCode::QueryCycleStartDate, "ATS502>\r"},
        {StepCode::QueryCycleStartTime, "ATS503>\r"},
        {StepCode::QueryMeasurementNumber, "ATS504>\r"},
        {StepCode::SendClockTime, "AT$S230=09:05:03\r"},
        {StepCode::QueryClockTime, "ATS230>\r"},
        {StepCode::SendClockDate, "AT$S231=2014-01-06-1\r"},
        {StepCode::QueryClockDate, "ATS231>\r"},
        {StepCode::QueryDeviceNumber, "AT/N\r"},
        {StepCode::QueryVersion, "AT/V\r"},
    };
    // Goes through every byte value, including numbers without a named step, so a code that starts
    // sending something unexpected is caught. A new sending step needs an entry in the map above,
    // bytes from StepCommand and the Send kind from KindOf for this test to pass.
    for (int code = 0; code < 256; ++code) {
        const auto step = static_cast<StepCode>(code);
        const auto found = sent.find(step);
        const std::optional<std::string> bytes = StepCommand(step, values, monday);
        if (found == sent.end())
            EXPECT_FALSE(bytes) << code; // checks, actions, reports: nothing on the wire
        else
            EXPECT_EQ(bytes, found->second) << code;
        EXPECT_EQ(bytes.has_value(), KindOf(step) == StepKind::Send) << code;
    }
}

// All rows write into the same readout, so their order matters: the values checked at the end are
// what the accepted replies left there.
TEST(ExtendedSteps, RepliesBecomeDeviceValuesOnlyWhenTheyFit) {
    DeviceReadout values;
    const struct {
        StepCode code;
        const char* line;
        bool accepted;
    } cases[] = {
        {StepCode::ParseSwitches, "AT$S500< 1=1 2=0 3=0 4=1 5=1 6=0", true},
        {StepCode::ParsePeriod, "AT$S501<00:01:30", true},
        {StepCode::ParsePeriod, "AT$S501<24:00:00", false},
        {StepCode::ParseCycleStartDate, "AT$S502<2014-01-06-1", true},
        {StepCode::ParseCycleStartTime, "AT$S503<08:30:00", true},
        {StepCode::ParseMeasurementNumber, "AT$S504<123", true},
        {StepCode::ParseClockTime, "AT$S230<12:34:56", true},
        {StepCode::ParseClockDate, "AT$S231<2026-12-15-2", true},
        {StepCode::ParseDeviceNumber, "AT/N<D8O-0042", true},
        {StepCode::ParseVersion, "AT/V<2.03", true},
        {StepCode::ParseVersion, "AT/N<2.03", false},
        {StepCode::ExpectOnlineOk, "OK", true},
        {StepCode::ExpectOnlineOk, "ERROR", false},
        {StepCode::SendEscape, "OK", false}, // not a check
    };
    for (const auto& c : cases)
        EXPECT_EQ(StepReply(c.code, c.line, values), c.accepted) << c.line;
    // Switches 1, 4 and 5 are on: 1 + 8 + 16 = 25, which is 0x19.
    EXPECT_EQ(values.switches, 0x19);
    // The period 24:00:00 was refused after 00:01:30 had been stored, so these two also show that
    // a refused reply does not overwrite earlier values.
    EXPECT_EQ(values.periodMinutes, 1);
    EXPECT_EQ(values.periodSeconds, 30);
    EXPECT_EQ(values.cycleStartYear, 2014);
    EXPECT_EQ(values.cycleStartHour, 8);
    EXPECT_EQ(values.cycleStartMinute, 30);
    EXPECT_EQ(values.measurementNumber, 123);
    EXPECT_EQ(values.time, "12:34:56");
    EXPECT_EQ(values.date, "2026-12-15");
    // The reply carries the weekday as a number, and the readout holds its Polish name: 2 is
    // Tuesday.
    EXPECT_EQ(values.weekday, "WTOREK");
    EXPECT_EQ(values.number, "D8O-0042");
    EXPECT_EQ(values.version, "2.03");
}

namespace {

// Records what the engine asks for; checks accept lines holding "OK" or "AT".
class FakeSteps : public StepActions {
public:
    // The engine sits inside the object that receives its calls, so Act and Report can call back
    // into it while Run or HandleReply is still under way.
    StepEngine engine;
    std::vector<StepCode> sent, acted;
    int reports = 0, finished = 0;
    // While this is empty, Act only records the code. Otherwise each Act call appends the script
    // again.
    Script appendOnAct;
    bool idleDuringReport = false;

    void Send(StepCode code) override { sent.push_back(code); }
    // The step code is ignored, so the same rule holds for whichever check the engine asks about.
    bool Check(StepCode, const char* line) override {
        return std::string(line).find("OK") != std::string::npos;
    }
    void Act(StepCode code) override {
        acted.push_back(code);
        if (!appendOnAct.empty())
            engine.AppendAfterCurrentStep(appendOnAct);
    }
    void Report() override {
        ++reports;
        if (idleDuringReport)
            engine.Idle(); // what a modal message's activation change does
    }
    void Finished() override { ++finished; }
};

} // namespace

TEST(StepEngineTest, OneSendPerReplyAndAFailedCheckWaits) {
    FakeSteps steps;
    // Run sends the escape straight away and then waits, so just one command is out before any
    // reply has come.
    steps.engine.Run(kSwitchSequence, steps);
    EXPECT_EQ(steps.sent, (std::vector<StepCode>{StepCode::SendEscape}));
    // The fake's own Check would refuse an empty line, so passing this step cannot depend on it.
    steps.engine.HandleReply("", steps); // any line passes StepCode::SkipReply
    EXPECT_EQ(steps.sent, (std::vector<StepCode>{StepCode::SendEscape, StepCode::SendSwitches}));
    steps.engine.HandleReply("ERROR", steps);
    // A refused line leaves the engine on the same check, so neither this line nor the error
    // before it sends anything again or moves the script on.
    steps.engine.HandleReply("AT$S500<", steps);
    EXPECT_EQ(steps.sent.size(), 2u); // still waiting for its OK
    steps.engine.HandleReply("OK", steps);
    EXPECT_EQ(steps.sent.back(), StepCode::SendOnline);
    EXPECT_EQ(steps.reports, 0);
    steps.engine.HandleReply("OK", steps);
    EXPECT_EQ(steps.reports, 1);
    EXPECT_EQ(steps.finished, 1);
    EXPECT_TRUE(steps.engine.IsIdle());
    steps.engine.HandleReply("OK", steps); // an idle engine only finishes again
    EXPECT_EQ(steps.sent.size(), 3u);
}

TEST(StepEngineTest, ReportStepsLandOnEndOfScriptWhateverHappenedMeanwhile) {
    for (bool idle : {false, true}) {
        FakeSteps steps;
        steps.idleDuringReport = idle;
        // The script opens with a check, so Run alone sends nothing and the report is reached only
        // through the reply below.
        steps.engine.Run({StepCode::ExpectOnlineOk, StepCode::ReportClockChanged,
                          StepCode::SendOnline, StepCode::EndOfScript},
                         steps);
        steps.engine.HandleReply("OK", steps);
        EXPECT_EQ(steps.reports, 1);
        EXPECT_TRUE(steps.engine.IsIdle()) << idle;
        EXPECT_EQ(steps.engine.Progress().sent, 0) << idle; // landed past the report, not back
        EXPECT_TRUE(steps.sent.empty());                    // the steps after the report never run
    }
}

// An action needs no reply: the engine goes on within the same Run, so the appended escape is
// already sent when Run returns.
TEST(StepEngineTest, ActionsCanAppendAndUnknownCodesStop) {
    FakeSteps steps;
    // The appended part brings its own EndOfScript, which ends the run after the escape.
    steps.appendOnAct = {StepCode::SendEscape, StepCode::EndOfScript};
    steps.engine.Run({StepCode::CheckDeviceState, StepCode::EndOfScript}, steps);
    EXPECT_EQ(steps.acted, (std::vector<StepCode>{StepCode::CheckDeviceState}));
    EXPECT_EQ(steps.sent, (std::vector<StepCode>{StepCode::SendEscape}));

    FakeSteps stuck;
    stuck.engine.Run(
        {StepCode::SkipReply, StepCode{77}, StepCode::SendOnline, StepCode::EndOfScript}, stuck);
    EXPECT_TRUE(stuck.sent.empty());
    // The leading SkipReply was passed by Run without any reply, and the engine then stopped on
    // the code it does not know. Replies do not move it from there, and Finished is not called, so
    // an unknown code is not taken for the end of the script.
    EXPECT_EQ(stuck.engine.Current(), StepCode{77});
    stuck.engine.HandleReply("OK", stuck);
    EXPECT_TRUE(stuck.sent.empty());
    EXPECT_EQ(stuck.finished, 0);
    // Run also replaces a script that is stuck. Held in a signed 8-bit type, 200 would turn into
    // -56 and this comparison would fail.
    stuck.engine.Run({StepCode{200}}, stuck); // above 127 too
    EXPECT_EQ(stuck.engine.Current(), StepCode{200});

    // A script that runs off the end of its storage stops there.
    Script full(kStepScriptSize, StepCode::SkipReply);
    // The script holds no EndOfScript, so only the storage limit can stop it. That the call
    // returns matters as much as that nothing is sent.
    stuck.engine.Run(full, stuck);
    EXPECT_TRUE(stuck.sent.empty());
}

// A device that goes on measuring while it is asked commands: its readings
// are never a command's reply, nor lost among the replies.
TEST(CommandModeBytes, ReadingsGoOnAndTheFirstOtherLineIsTheReply) {
    // Neither reading includes a line end, so each case adds its own and can also leave it out.
    const std::string m1 = "N:0001 Time:12:00:00 T1=+1.0C T2=+2.0C T3=+3.0C T4=+4.0C T5=+5.0C "
                           "T6=+6.0C T7=+7.0C T8=+8.0C";
    const std::string m2 = "N:0002 Time:12:00:01 T1=+1.5C T2=+2.5C T3=+3.5C T4=+4.5C T5=+5.5C "
                           "T6=+6.5C T7=+7.5C T8=+8.5C";
    // Lines are split at '\r', so the '\n' of a "\r\n" pair becomes the first character of the
    // next line. That is why some replies are expected as "\nOK", and why one byte stays waiting
    // after a closing "\r\n".
    struct Case {
        const char* what;
        std::string pending;
        bool takeReply;
        std::vector<std::string> measurements;
        std::optional<std::string> reply;
        std::size_t kept; // bytes left waiting
        // True only when the unfinished rest is the start of a reply. An unfinished reading or a
        // lone line end leaves it false.
        bool arriving;
    };
    const Case cases[] = {
        {"a reply alone", "OK\r", true, {}, "OK", 0, false},
        {"a reading, then the reply", m1 + "\r\nOK\r", true, {m1}, "\nOK", 0, false},
        {"readings around the reply",
         m1 + "\r\nAT/V<2.03\r" + m2 + "\r\n",
         true,
         {m1, m2},
         "\nAT/V<2.03",
         1,
         false},
        {"a second line after the reply is dropped", "OK\rERROR\r", true, {}, "OK", 0, false},
        {"a reply still arriving waits whole", m1 + "\r\nAT/V<2", true, {m1}, {}, 7, true},
        {"a reading still arriving waits, the line end before it goes",
         m1 + "\r\nN:0002 T1=",
         true,
         {m1},
         {},
         10,
         false},
        {"a reading whole but for its line end waits for it", m1, true, {}, {}, m1.size(), false},
        {"only a line end", "\n", true, {}, {}, 1, false},
        {"before a command: readings kept, the rest dropped",
         "OK\r" + m1 + "\r\nN:00",
         false,
         {m1},
         {},
         4,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CommandModeBytes sorted = SortCommandModeBytes(c.pending, '\r', c.takeReply);
        std::vector<std::string> measurements;
        // Cuts off a '\n' left from the line before. A measurement without "N:" would make substr
        // throw and so fail the test.
        for (std::string_view m : sorted.measurements)
            measurements.emplace_back(m.substr(m.find("N:")));
        EXPECT_EQ(measurements, c.measurements);
        EXPECT_EQ(sorted.reply ? std::optional<std::string>(*sorted.reply) : std::nullopt, c.reply);
        // done counts the bytes used up from the front, and the rest has to be offered again with
        // what arrives next. With "\nAT/V<2" left over that is 7 bytes, because an unfinished
        // reply keeps its leading line end.
        EXPECT_EQ(c.pending.size() - sorted.done, c.kept);
        EXPECT_EQ(sorted.replyArriving, c.arriving);
    }
}

// A setting read back: its own steps as they are, every register in one more
// visit, the report last; and the progress in words counts each part alone.
TEST(StepEngineTest, ASettingReadBackEndsWithItsReportAfterTheLastOnline) {
    // The clock setting has one send more than the others because time and date go out as two
    // commands.
    const struct {
        const char* name;
        const Script& setting;
        int settingSends; // its escape, its commands, its "ATO"
    } settings[] = {
        {"clock", kClockSequence, 4},
        {"switches", kSwitchSequence, 3},
        {"period", kPeriodSequence, 3},
    };
    for (const auto& c : settings) {
        SCOPED_TRACE(c.name);
        const Script script = WithReadBack(c.setting);
        // The setting's steps unchanged up to its report.
        const auto report = std::find_if(c.setting.begin(), c.setting.end(), [](StepCode code) {
            return KindOf(code) == StepKind::Report;
        });
        // The report iterator is dereferenced below, so the test has to stop here if the setting
        // has none.
        ASSERT_NE(report, c.setting.end());
        EXPECT_TRUE(std::equal(c.setting.begin(), report, script.begin()));
        // Guards the indexing that follows: with fewer than three steps, size() - 3 would wrap
        // around to a huge unsigned number.
        ASSERT_GE(script.size(), 3u);
        EXPECT_EQ(script[script.size() - 3], StepCode::ExpectOnlineOk);
        EXPECT_EQ(script[script.size() - 2], *report);
        EXPECT_EQ(script.back(), StepCode::EndOfScript);

        FakeSteps steps;
        steps.engine.Run(script, steps);
        std::vector<std::pair<bool, int>> said; // reads?, total
        // The limit of 40 replies keeps a stuck engine from looping forever; the IsIdle check
        // after the loop then reports it.
        for (int reply = 0; reply < 40 && !steps.engine.IsIdle(); ++reply) {
            // Read before the reply is handled, while the engine is known to be busy, so the state
            // after the script has ended is never recorded.
            const ScriptProgress progress = steps.engine.Progress();
            // Stores a pair only when it changes. Exactly two entries at the end therefore mean
            // one switch from writing to reading, with a steady total in each part.
            if (said.empty() || said.back() != std::make_pair(progress.readsOut, progress.total))
                said.emplace_back(progress.readsOut, progress.total);
            // The line contains "OK", so the fake passes every check and the script runs through
            // without a wait being repeated.
            steps.engine.HandleReply("OK AT", steps);
        }
        EXPECT_TRUE(steps.engine.IsIdle());
        EXPECT_EQ(steps.reports, 1);
        EXPECT_EQ(steps.finished, 1);
        // Two escapes and two returns online: one visit to command mode for the setting and one
        // for all the reading.
        EXPECT_EQ(std::count(steps.sent.begin(), steps.sent.end(), StepCode::SendEscape), 2);
        EXPECT_EQ(std::count(steps.sent.begin(), steps.sent.end(), StepCode::SendOnline), 2);
        EXPECT_EQ(steps.sent.back(), StepCode::SendOnline);
        // The reading total of 11 matches one escape, the nine query commands and one "ATO". It is
        // counted apart from the setting's own sends, not added to them.
        EXPECT_EQ(said, (std::vector<std::pair<bool, int>>{{false, c.settingSends}, {true, 11}}));
    }
}
