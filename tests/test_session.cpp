// The device session without a window: the simulated thermometer on a
// pseudo-terminal, the session driven by its loop clock, and what its
// listener heard.
#include "LinkTestSupport.h"
#include "pipeline/ReadingPipeline.h"
#include "session/DeviceSession.h"
#include "session/LoopClock.h"
#include "sim/PtyThermometer.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace dazod8o;

namespace {

// The searched port and the mapped port must be this one number. The case table spells it out in
// "reached 203" and "found 203", so changing it means changing those words too.
constexpr int kPort = 203;

// Each event as a word, in the order heard.
class Heard : public SessionListener, public ExtendedListener {
public:
    void SearchReached(int port) override { Add("reached " + std::to_string(port)); }
    void Found(int port) override { Add("found " + std::to_string(port)); }
    void NotFound(int denied) override { Add("not found " + std::to_string(denied)); }
    void PortChanged(int, bool open) override { Add(open ? "port open" : "port gone"); }
    void LinkSilent() override { Add("link silent"); }
    void ReadingsStopped(long long) override { Add("readings stopped"); }
    void ReadingsResumed() override { Add("readings resumed"); }
    void ExtendedLink(int, int baud) override { Add("extended at " + std::to_string(baud)); }
    void ReadoutValues(const DeviceReadout& values, bool) override {
        Add("values " + values.number);
    }
    void SequenceEnded() override { Add("ended"); }
    void CommandsUnanswered() override { Add("unanswered"); }

    // Matches whole words only, so "found 203" is not counted when "found" is asked for. A word
    // never heard gives 0.
    int Count(const std::string& word) const {
        int n = 0;
        for (const std::string& event : events)
            n += event == word;
        return n;
    }
    std::vector<std::string> events;

private:
    void Add(const std::string& word) { events.push_back(word); }
};

// Keeps the number of every reading the pipeline hands on, in order of arrival, so that a test can
// look for gaps.
struct Counter : ReadingConsumer {
    std::vector<std::int64_t> numbers;
    void Take(const Reading& reading, std::int64_t) override {
        // A reading without a number is kept as -1, which breaks the run of consecutive numbers
        // the tests check: after 4 they expect 5.
        numbers.push_back(reading.number.value_or(-1));
    }
};

// Shared bench: the session feeds the pipeline, which ends in the counter, while its events go to
// the log. Nothing here runs a loop by itself; the session advances when a test runs the clock.
class SessionTest : public testing::Test {
public:
    void SetUp() override {
        pipeline.Add(counter);
        // One object serves as both listeners, so ordinary and read-out events land in a single
        // log and their order can be compared.
        session.SetListener(&heard);
        session.SetExtendedListener(&heard);
    }
    // Runs even when a failed ASSERT has left the test body early. A test that stopped the session
    // itself stops it here a second time.
    void TearDown() override { session.Stop(); }
    // Tests the condition before the deadline, so one that already holds returns true without
    // running the clock, and one met in the last slice still counts. The deadline is looked at
    // between slices of 20 ms, so the wait can run somewhat over.
    bool RunUntil(const std::function<bool()>& done, int ms) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            clock.Run(session, std::chrono::milliseconds(20));
        }
        return true;
    }
    void RunFor(int ms) {
        // The condition never holds, so the clock runs for the whole time and the false that comes
        // back is no failure.
        RunUntil([] { return false; }, ms);
    }
    bool Connect(PtyThermometer& device) {
        ComMapping mapping(kPort, device.SlavePath());
        session.Search(kPort);
        // Waits for exactly one "port open" in the whole log. A test that connects again must
        // clear the log first, or the count goes to 2 and the wait runs out after 4 s.
        return RunUntil([&] { return heard.Count("port open") == 1; }, 4000);
    }

    ReadingPipeline pipeline;
    Counter counter{};
    LoopClock clock;
    // Holds on to the pipeline and the clock, so it is declared after both: members are built in
    // this order and destroyed in reverse.
    DeviceSession session{pipeline, clock};
    Heard heard;
};

} // namespace

// Each case: what the device does, what the session is asked, what it must
// have told and what must have come through.
struct SessionCase {
    const char* name;
    SimOptions options;
    SimTiming timing;
    // Called once the first "port open" has been heard, so each action starts from a connected
    // session.
    std::function<void(SessionTest&, PtyThermometer&)> act;
    std::vector<std::string> told; // each of these exactly once, in this order
};

// The parameter is an index into the table that Cases builds, not the case itself.
class SessionCases : public SessionTest, public testing::WithParamInterface<int> {};

namespace {

std::vector<SessionCase> Cases() {
    SimOptions quiet;
    quiet.amplitude = 0;
    SimTiming streaming;
    streaming.unsolicitedMs = 100;
    return {
        {"search",
         quiet,
         {},
         [](SessionTest&, PtyThermometer&) {},
         {"reached 203", "found 203", "port open"}},
        {"unplug and replug",
         quiet,
         streaming,
         [](SessionTest& t, PtyThermometer& device) {
             device.HangUp();
             // The loss must be heard before the device comes back, so that the log holds "port
             // gone" between the two openings. The next wait is for a count of 2 because the test
             // body has already seen the first.
             ASSERT_TRUE(t.RunUntil([&] { return t.heard.Count("port gone") == 1; }, 3000));
             ASSERT_TRUE(device.Replug());
             ASSERT_TRUE(t.RunUntil([&] { return t.heard.Count("port open") == 2; }, 5000));
         },
         {"found 203", "port open", "port gone", "port open"}},
        {"silence",
         quiet,
         {},
         [](SessionTest& t, PtyThermometer&) {
             // This device sends nothing unasked, so 300 ms without a reading is soon reached. The
             // command queued afterwards draws the one reading that ends the silence.
             t.session.SetSilenceLimit(std::chrono::milliseconds(300));
             ASSERT_TRUE(t.RunUntil([&] { return t.heard.Count("readings stopped") == 1; }, 3000));
             t.session.QueueMeasureCommand();
             ASSERT_TRUE(t.RunUntil([&] { return t.heard.Count("readings resumed") == 1; }, 3000));
         },
         {"port open", "readings stopped", "readings resumed"}},
        {"read-out",
         quiet,
         {},
         [](SessionTest& t, PtyThermometer&) {
             t.session.StartExtended();
             ASSERT_TRUE(t.RunUntil([&] { return t.heard.Count("values D8O-0042") == 1; }, 15000));
             // The values are heard before the engine has finished, so the case also waits for it
             // to go idle before the log is judged.
             ASSERT_TRUE(t.RunUntil([&] { return t.session.Engine().IsIdle(); }, 5000));
         },
         {"port open", "extended at 19200", "values D8O-0042"}},
    };
}

} // namespace

TEST_P(SessionCases, TellsItsOwnerOnceOfEachChange) {
    // Copied, because the vector returned by Cases is gone at the end of this statement.
    const SessionCase c = Cases()[static_cast<std::size_t>(GetParam())];
    SCOPED_TRACE(c.name);
    PtyThermometer device(c.options, c.timing);
    // Through a link that follows the device across a replug: the new pty's
    // own number may be another test's by then.
    char folder[] = "/tmp/dazod8o-sessionXXXXXX";
    // mkdtemp writes the chosen name over the X characters, which is why the template is a
    // writable array and not a pointer to a literal.
    ASSERT_TRUE(mkdtemp(folder));
    const std::string link = std::string(folder) + "/tty";
    ASSERT_TRUE(device.Start(link));
    ComMapping mapping(kPort, device.PortPath());
    session.Search(kPort);
    ASSERT_TRUE(RunUntil([&] { return heard.Count("port open") == 1; }, 4000));
    c.act(*this, device);
    // Time for a surplus event to show, since the counts below are exact. It stays under the 300
    // ms limit of the silence case, where a longer wait could bring a second "readings stopped".
    RunFor(200);
    std::size_t at = 0;
    for (const std::string& word : c.told) {
        // The expected count is how often the case lists the word: "port open" stands twice in the
        // replug case and must be heard twice. Events the case does not list are passed over.
        EXPECT_EQ(heard.Count(word), std::count(c.told.begin(), c.told.end(), word)) << word;
        // The search resumes at the previous match. In the replug case "port gone" is found after
        // the first "port open", and from there the next "port open" is the second one.
        const auto found = std::find(heard.events.begin() + static_cast<std::ptrdiff_t>(at),
                                     heard.events.end(), word);
        ASSERT_NE(found, heard.events.end()) << word << " out of order";
        at = static_cast<std::size_t>(found - heard.events.begin());
    }
    EXPECT_EQ(heard.Count("link silent"), 0);
    EXPECT_EQ(heard.Count("unanswered"), 0);
    session.Stop();
    device.Stop();
    ::unlink(link.c_str());
    ::rmdir(folder);
}

// The end of the range is exclusive, so 0 to 3 covers the four cases. It must follow the table: a
// fifth case would not run, and a longer range would index past the end.
INSTANTIATE_TEST_SUITE_P(Session, SessionCases, testing::Range(0, 4),
                         [](const testing::TestParamInfo<int>& info) {
                             std::string name = Cases()[static_cast<std::size_t>(info.param)].name;
                             // Test names may hold only letters, digits and underscores, so
                             // "read-out" becomes "read_out".
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST_F(SessionTest, AskedToMeasureEverySoOftenItAsksOncePerInterval) {
    SimOptions options;
    options.amplitude = 0;
    PtyThermometer device(options);
    ASSERT_TRUE(device.Start());
    ASSERT_TRUE(Connect(device));
    const std::size_t before = counter.numbers.size();
    // 1400 ms holds five full intervals of 250 ms. The bounds of 4 and 7 below leave room for a
    // late or an extra turn of the loop.
    session.SetMeasureInterval(std::chrono::milliseconds(250));
    RunFor(1400);
    // Zero ends the asking. The 300 ms that follow let the last answer arrive, so that requests
    // and readings can be compared.
    session.SetMeasureInterval(std::chrono::milliseconds(0));
    RunFor(300);
    // One request per interval on the wire, one reading per request.
    const std::size_t got = counter.numbers.size() - before;
    EXPECT_GE(got, 4u);
    EXPECT_LE(got, 7u);
    EXPECT_EQ(device.Requests().size(), got + 1); // and the probe's
    for (std::size_t i = 1; i < counter.numbers.size(); ++i)
        EXPECT_EQ(counter.numbers[i], counter.numbers[i - 1] + 1);
}

TEST_F(SessionTest, APortThatIsNotThereIsNotFound) {
    ComMapping missing(kPort, "/nonexistent/tty");
    session.Search(kPort);
    // No turn of the clock comes between, so the answer must be given from within Search, and it
    // must be the only event.
    EXPECT_EQ(heard.events, std::vector<std::string>{"not found 0"});
    EXPECT_EQ(session.Mode(), LinkIdle);
    EXPECT_FALSE(session.TheLink().Active());
}

// A device that sends a reading every half second and takes commands only
// at another speed: the read-out ends within the command's time-out, every
// reading it sent meanwhile arrives, and measuring goes on.
TEST_F(SessionTest, AReadOutOverAStreamingDeviceThatIgnoresCommandsEndsAndLosesNothing) {
    for (const bool answers : {false, true}) {
        SCOPED_TRACE(answers ? "a device that answers" : "a device that ignores commands");
        SimOptions options;
        options.amplitude = 0;
        if (!answers)
            options.commandBaud = 9600;
        SimTiming timing;
        timing.unsolicitedMs = 500;
        PtyThermometer device(options, timing);
        ASSERT_TRUE(device.Start());
        // Both passes share one session and one log. Connect needs a log without an earlier "port
        // open", and a new device numbers its readings afresh, which would break the run of
        // numbers.
        heard.events.clear();
        counter.numbers.clear();
        ASSERT_TRUE(Connect(device));
        session.StartExtended();
        const auto start = std::chrono::steady_clock::now();
        // The 15 s only keep the test from hanging. The limit that matters for the device that
        // ignores commands is the 5 s checked below.
        ASSERT_TRUE(RunUntil([&] { return session.Engine().IsIdle(); }, 15000));
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(heard.Count("unanswered"), answers ? 0 : 1);
        EXPECT_EQ(heard.Count("values D8O-0042"), answers ? 1 : 0);
        EXPECT_EQ(heard.Count("link silent"), 0);
        if (!answers) { // the command's time-out, not minutes
            EXPECT_LT(took, std::chrono::seconds(5));
        }
        EXPECT_EQ(session.Mode(), LinkConnected);
        // Measuring goes on.
        const std::size_t now = counter.numbers.size();
        // Two more readings take about a second at one every 500 ms, so 3 s is ample if measuring
        // really goes on.
        ASSERT_TRUE(RunUntil([&] { return counter.numbers.size() >= now + 2; }, 3000));
        RunFor(100);
        session.Stop();
        device.Stop();
        // Every reading the device sent since the link had its port arrived,
        // in order, up to the last one.
        ASSERT_FALSE(counter.numbers.empty());
        // The last number must equal the count sent: after 7 readings it is 7. This catches a loss
        // at the end, and the loop below catches one in the middle.
        EXPECT_EQ(static_cast<std::uint64_t>(counter.numbers.back()), device.MeasurementsSent());
        for (std::size_t i = 1; i < counter.numbers.size(); ++i)
            EXPECT_EQ(counter.numbers[i], counter.numbers[i - 1] + 1) << i;
    }
}

// Readings the link has received but nobody has taken yet go on when the
// link ends: for a new search, or the session's stop.
TEST_F(SessionTest, WhatTheLinkReceivedBeforeItEndsIsDelivered) {
    for (const bool newSearch : {false, true}) {
        SCOPED_TRACE(newSearch ? "a new search" : "a stop");
        SimOptions options;
        options.amplitude = 0;
        SimTiming timing;
        timing.unsolicitedMs = 50;
        PtyThermometer device(options, timing);
        ASSERT_TRUE(device.Start());
        ComMapping mapping(kPort, device.SlavePath());
        counter.numbers.clear();
        heard.events.clear();
        session.Search(kPort);
        ASSERT_TRUE(RunUntil([&] { return heard.Count("port open") == 1; }, 4000));
        // The clock stands still: nothing takes what arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        // Stops the stream. The pause after it lets readings under way reach the link, so that the
        // count read next is final.
        device.SetTiming({});
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::uint64_t sent = device.MeasurementsSent();
        // At least three readings must still be waiting, or the test would prove nothing: with 2
        // delivered and 7 sent, 4 is below 7.
        ASSERT_LT(static_cast<std::uint64_t>(counter.numbers.back()) + 2, sent) << "none waiting";
        if (newSearch)
            session.Search(kPort);
        else
            session.Stop();
        ASSERT_FALSE(counter.numbers.empty());
        // Checked before the clock runs again, so the waiting readings must have been handed on
        // during the Search or Stop call itself.
        EXPECT_EQ(static_cast<std::uint64_t>(counter.numbers.back()), sent);
        for (std::size_t i = 1; i < counter.numbers.size(); ++i)
            EXPECT_EQ(counter.numbers[i], counter.numbers[i - 1] + 1) << i;
        session.Stop();
        RunFor(100); // a probe's answer, if one ran
        device.Stop();
    }
}
