/*
 * Runs the main window as a user would, with tool clicks and key presses, and checks what comes
 * out on the screen, in the measurement model and on the serial line. The BasicMode tests put a
 * simulated thermometer behind COM1, search for it and request measurements; the table tests skip
 * the device and hand reply text straight to the receiving side. Results arrive through events,
 * timers and a worker thread, so a test acts, runs the event loop until a condition holds or a
 * time limit passes, and then compares. Most device tests call Connect first, because requests
 * need a found and opened port.
 */
#include "FrameFixture.h"
#include "LinkTestSupport.h"
#include "ScreenGrab.h"
#include "ScriptedChoosers.h"

#include "FrameFixture.h"
#include "device/ObslugaUART.h"
#include "sim/PtyThermometer.h"
#include "toolkit/Timery.h"

#include <memory>
#include <ostream>
#include <utility>

#include <linux/capability.h>
#include <regex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <wx/grid.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

using namespace dazod8o;

namespace {

// With no amplitude the readings stay constant, which the exact temperatures in WellFormed depend
// on.
SimOptions Steady() {
    SimOptions options;
    options.amplitude = 0;
    return options;
}

// Copies the ten cells of a row as plain strings: the number, the time and the eight sensors, in
// column order.
std::vector<std::string> RowCells(const MeasurementModel& model, int row) {
    std::vector<std::string> cells;
    for (int col = 0; col < 10; ++col)
        cells.emplace_back(model.CellBytes(row, col));
    return cells;
}

// A row as the simulator's steady device sends it.
bool WellFormed(const MeasurementModel& model, int row) {
    // Static, so the ten patterns are compiled once and not for each row checked. The index is the
    // model's column. regex_match has to cover the whole cell, so a stray byte before or after a
    // correct value fails the row too.
    static const std::regex kCells[10] = {
        std::regex("N:[0-9]{4}"),    std::regex("Time:[0-9]{2}:[0-9]{2}:[0-9]{2}"),
        std::regex("T1=\\+21\\.5C"), std::regex("T2=\\+22\\.0C"),
        std::regex("T3=\\+22\\.5C"), std::regex("T4=\\+23\\.0C"),
        std::regex("T5=\\+23\\.5C"), std::regex("T6=\\+24\\.0C"),
        std::regex("T7=\\+24\\.5C"), std::regex("T8=\\+25\\.0C"),
    };
    const std::vector<std::string> cells = RowCells(model, row);
    for (int col = 0; col < 10; ++col)
        if (!std::regex_match(cells[col], kCells[col]))
            return false;
    return true;
}

// Skips the two characters "N:" and reads the rest as a decimal number, so "N:0012" gives 12. The
// row must already hold a measurement, as the callers make sure first.
int Number(const MeasurementModel& model, int row) {
    return std::atoi(RowCells(model, row)[0].c_str() + 2);
}

// The field's text as UTF-8 bytes, so that it can be compared directly with literals that hold
// Polish letters.
std::string PortShown() {
    return std::string(Controls().portText->GetValue().utf8_str());
}

// Gives each test a running simulated device reachable as COM1. The members are built before SetUp
// runs, so the device is already up and mapped when the base class does its own setup.
class BasicMode : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // The device was started in a member initialiser, where nothing can be asserted, so the
        // result is checked here. A fatal failure in SetUp keeps the test body from running.
        ASSERT_TRUE(started);
    }
    // The window side goes first, while the device still answers; stopping the device earlier
    // would take the line away from a link that may still be in use.
    void TearDown() override {
        MainWindowTest::TearDown();
        device.Stop();
    }
    // Searches and waits until the link can really be used: the field reports COM1, the mode is 2
    // and the port is open. A failed assertion here leaves only this function, not the test that
    // called it.
    void Connect() {
        ClickTool(1000);
        ASSERT_TRUE(RunUntil([] { return PortShown() == "COM1  OK"; }, 3000)) << PortShown();
        ASSERT_EQ(Session().Mode(), 2);
        // What the device sends before the worker has the port is not heard.
        ASSERT_TRUE(RunUntil([this] { return PortOpen(); }, 2000));
    }

    // The order of these three members matters, since they are initialised as declared: the device
    // exists, then it is started, and only then is its path asked for to map COM1. Destruction
    // runs the other way, so the mapping goes before the device.
    PtyThermometer device{Steady()};
    bool started = device.Start();
    ComMapping com1{1, device.SlavePath()};
};

} // namespace

TEST_F(BasicMode, SearchFindsTheThermometerAndStartsTheLink) {
    ClickToolOnly(1000); // no events run: the probe's answer waits for them
    // The probe waits for its answer on a thread of its own.
    EXPECT_EQ(PortShown(), "COM1");
    // Still probing right after the click, which shows that the click returned without waiting for
    // the device.
    EXPECT_TRUE(Session().Probing());
    ASSERT_TRUE(RunUntil([] { return PortShown() == "COM1  OK"; }, 3000));
    EXPECT_EQ(Session().Mode(), 2);
    // The index is checked against the line itself further down: 4 goes with 19200 baud.
    EXPECT_EQ(TheLink().BaudIndex(), 4);
    EXPECT_EQ(Session().Port(), 1);
    EXPECT_TRUE(TheLink().Active());
    EXPECT_TRUE(frame->Timers().poll->IsRunning());
    ASSERT_TRUE(RunUntil([this] { return PortOpen(); }, 2000));
    EXPECT_EQ(device.LineBaud(), 19200u);
    // Only the first two bytes are compared, so what may follow the probe on the line does not
    // matter.
    EXPECT_EQ(device.Received().substr(0, 2), ">T");
}

TEST_F(BasicMode, TheMeasureToolAddsOneRowPerRequest) {
    ClickTool(1001); // nothing found yet: no request
    // Time for a wrongly sent request to reach the device; checked at once, the empty line would
    // prove little.
    RunFor(100);
    EXPECT_TRUE(device.Received().empty());

    Connect();
    ClickTool(1001);
    ASSERT_TRUE(RunUntil([&] { return Model().RowsInUse() == 1; }, 3000));
    EXPECT_TRUE(WellFormed(Model(), 0)) << ::testing::PrintToString(RowCells(Model(), 0));
    // The length is given because the text ends in a zero byte, at which a plain C string would
    // stop. The first ">T" is the search's probe, the second with its zero is the measurement
    // request: 2 + 3 = 5 bytes.
    EXPECT_EQ(device.Received(), std::string(">T>T\0", 5));

    ClickTool(1001);
    ASSERT_TRUE(RunUntil([&] { return Model().RowsInUse() == 2; }, 3000));
    EXPECT_TRUE(WellFormed(Model(), 1));
    // The device numbers its measurements in turn, so neighbouring numbers show that none was lost
    // or stored twice between the two requests.
    EXPECT_EQ(Number(Model(), 1), Number(Model(), 0) + 1);
}

TEST_F(BasicMode, EachReplyIsOnTheScreenTheMomentItIsStored) {
    Connect();
    RunFor(100);
    // The baseline: an empty row has no ink, so ink found below can only come from the new reply.
    ASSERT_EQ(InkInRow(Controls().grid, 0), 0);
    for (int n = 1; n <= 3; ++n) {
        ClickTool(1001);
        ASSERT_TRUE(RunUntil([&, n] { return Model().RowsInUse() == n; }, 3000));
        // No tab switch, dialog or other repaint comes to help.
        EXPECT_TRUE(RunUntil([n] { return InkInRow(Controls().grid, n - 1) > 0; }, 1000))
            << "row " << n;
    }
}

TEST_F(BasicMode, ABrokenReplyAndLineNoiseNeverStopMeasuring) {
    Connect();
    ClickTool(1001);
    ASSERT_TRUE(RunUntil([&] { return Model().RowsInUse() == 1; }, 3000));
    // Seven byte values repeated up to 1100 bytes; i % 7 keeps the index off the literal's closing
    // zero. There is no line end among them.
    std::string noise;
    for (int i = 0; i < 1100; ++i)
        noise += "\x55\xaa#~ex3"[i % 7];
    // A reply cut off after T1 and followed by the noise, with no line end to close it. The next
    // real reply therefore arrives straight behind this rubbish and must still be recognised.
    ASSERT_TRUE(device.SendRaw("N:0900 Time:12:00:00 T1=+21.5C " + noise));
    for (int n = 2; n <= 9; ++n) {
        ClickTool(1001);
        // The count must be exactly n: the broken reply gives no row of its own, and each request
        // after it gives one. Reply n lies in row n - 1.
        ASSERT_TRUE(RunUntil([&, n] { return Model().RowsInUse() == n; }, 3000)) << "reply " << n;
        EXPECT_TRUE(WellFormed(Model(), n - 1));
    }
}

TEST_F(BasicMode, AWorkerThatWillNotEndKeepsTheSearchOffThePorts) {
    Connect();
    {
        dazod8o::Link::Pause held(TheLink()); // the worker cannot take a step, so it cannot end
        ClickTool(1000);
        EXPECT_EQ(PortShown(), "Port zajęty, spróbuj ponownie");
        // The refused search leaves the mode as it was; only the port field tells the user.
        EXPECT_EQ(Session().Mode(), 2);
    }
    EXPECT_EQ(device.Received(), ">T"); // the first search's probe, nothing since
    // The refused click has still asked the worker to end. Once the pause is released at the end
    // of the block, the worker can take its step and stop, which frees the port for the next
    // search.
    ASSERT_TRUE(RunUntil([this] { return !TheLink().WorkerRunning(); }, 3000));
    ClickTool(1000); // free again
    EXPECT_TRUE(RunUntil([] { return PortShown() == "COM1  OK"; }, 3000)) << PortShown();
}

TEST_F(BasicMode, UnsolicitedFragmentedAndGluedRepliesAllBecomeRows) {
    Connect();
    // Two ways of delivering the same replies are tried in turn: first each is cut into pieces
    // with gaps, then several come joined. The waits for 8 and then 24 rows make sure that both
    // have produced rows before anything is counted.
    SimTiming timing;
    timing.unsolicitedMs = 40;
    timing.fragments = 4;
    timing.fragmentGapMs = 7;
    device.SetTiming(timing);
    ASSERT_TRUE(RunUntil([&] { return Model().RowsInUse() >= 8; }, 5000));
    timing.fragments = 1;
    timing.glued = true;
    device.SetTiming(timing);
    ASSERT_TRUE(RunUntil([&] { return Model().RowsInUse() >= 24; }, 5000));
    // Back to the default timing, with which the device speaks only when asked. The 300 ms after
    // it let the last bytes reach the model; otherwise the device could have counted a measurement
    // that is not a row yet.
    device.SetTiming({});
    RunFor(300);

    // Every measurement sent is a row, but the one that answered the probe.
    EXPECT_EQ(static_cast<std::uint64_t>(Model().RowsInUse()) + 1, device.MeasurementsSent());
    // Well-formed rows with numbers rising by one rule out rows that are mixed from two replies,
    // dropped or doubled, which the total alone could hide.
    for (int row = 0; row < Model().RowsInUse(); ++row) {
        ASSERT_TRUE(WellFormed(Model(), row))
            << row << ": " << ::testing::PrintToString(RowCells(Model(), row));
        if (row > 0) {
            ASSERT_EQ(Number(Model(), row), Number(Model(), row - 1) + 1) << row;
        }
    }
    EXPECT_GT(Controls().grid->GetNumberRows(), 20);
}

TEST_F(BasicMode, ASilentPortCostsItsProbeAndTheSearchGoesOn) {
    RawPty silent;
    // Takes the name COM1 over from the fixture's mapping, so the search meets the silent port
    // first and the thermometer only at COM2.
    ComMapping first(1, silent.slavePath);
    ComMapping second(2, device.SlavePath());
    const auto start = std::chrono::steady_clock::now();
    ClickToolOnly(1000);
    EXPECT_EQ(PortShown(), "COM1");
    // The window goes on while the silent port has its two seconds.
    int ticks = 0;
    wxTimer ticker;
    // Counts how often the event loop gets round to a 100 ms timer during the probe. Two seconds
    // allow about 20 ticks; asking for 10 leaves room for a busy machine but still fails if the
    // loop stood still.
    ticker.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { ++ticks; });
    ticker.Start(100);
    ASSERT_TRUE(RunUntil([] { return PortShown() != "COM1"; }, 3000));
    ticker.Stop();
    // The clock was read before the click, so the silent port's full two seconds lie within the
    // measured time.
    EXPECT_GE(ElapsedMs(start), 2000);
    EXPECT_GE(ticks, 10) << "the window waited on the probe";
    ASSERT_TRUE(RunUntil([] { return PortShown() == "COM2  OK"; }, 3000));
    EXPECT_EQ(Session().Port(), 2);
    EXPECT_EQ(Session().Mode(), 2);
    // The silent port received one probe and nothing more.
    EXPECT_EQ(silent.Collect(50), ">T");
}

TEST_F(BasicMode, NoPortAtAllShowsNotConnected) {
    // All 96 names are pointed at a path that does not exist, COM1 included, which the fixture had
    // mapped to the device. The result then does not depend on the serial ports of the machine
    // running the test.
    std::vector<std::unique_ptr<ComMapping>> missing;
    for (int port = 1; port <= 96; ++port)
        missing.push_back(std::make_unique<ComMapping>(port, "/nonexistent/tty"));
    ClickTool(1000);
    EXPECT_EQ(Controls().portText->GetValue(), wxString::FromUTF8("COM nie podłączony"));
    EXPECT_EQ(Session().Mode(), 1);
    // A search that finds nothing leaves 255 as the port and 1 as the mode.
    EXPECT_EQ(Session().Port(), 255);
    EXPECT_FALSE(frame->Timers().step->IsRunning());
}

namespace {

// While it lives, this thread obeys file permissions like an ordinary user:
// root's power to override them is dropped from its effective set.
class WithoutPermissionOverride {
public:
    WithoutPermissionOverride() { Set(false); }
    // Raises only what the permitted set allows, so for a user who never had these capabilities
    // both calls change nothing.
    ~WithoutPermissionOverride() { Set(true); }

private:
    // Reads the thread's capability sets, changes two bits of the effective set and writes
    // everything back. The permitted set stays as it is, and that is what lets the destructor
    // raise the bits again.
    static void Set(bool on) {
        // Process id 0 means the calling thread. Version 3 of the interface passes the sets as two
        // 32-bit halves, hence the array of two; both capabilities used here have numbers below 32
        // and so lie in data[0].
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        syscall(SYS_capget, &header, data);
        const std::uint32_t override = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        // With an effective set of binary 111 and the two capabilities at bits 1 and 2, switching
        // off leaves 001; switching on adds those of the two that are permitted.
        data[0].effective =
            on ? data[0].effective | (override & data[0].permitted) : data[0].effective & ~override;
        syscall(SYS_capset, &header, data);
    }
};

} // namespace

TEST_F(BasicMode, APortThisUserMayNotOpenIsNamedWithItsFix) {
    RawPty locked;
    // No permission bits at all, so even the owner of the terminal is refused.
    ASSERT_EQ(chmod(locked.slavePath.c_str(), 0), 0);
    std::vector<std::unique_ptr<ComMapping>> ports;
    ports.push_back(std::make_unique<ComMapping>(1, "/nonexistent/tty"));
    ports.push_back(std::make_unique<ComMapping>(2, locked.slavePath));
    for (int port = 3; port <= 96; ++port)
        ports.push_back(std::make_unique<ComMapping>(port, "/nonexistent/tty"));
    ModalAnswers answers;
    {
        // The override is missing only during the search. It is back before the checks and the
        // later remapping run.
        WithoutPermissionOverride user;
        ClickTool(1000);
    }
    EXPECT_EQ(PortShown(), "COM nie podłączony");
    ASSERT_EQ(answers.Seen().size(), 1u); // once, however many such ports
    EXPECT_EQ(answers.Seen()[0].caption, wxString::FromUTF8("BŁĄD!"));
    EXPECT_TRUE(answers.Seen()[0].message.StartsWith(
        wxString::FromUTF8("Brak uprawnień do otwarcia portu COM2 (") + locked.slavePath))
        << answers.Seen()[0].message;
    EXPECT_TRUE(answers.Seen()[0].message.Contains("dialout"));

    // A port that is simply not there is still passed over in silence.
    ports[1].reset(); // before the new one, whose name it would unset
    ports[1] = std::make_unique<ComMapping>(2, "/nonexistent/tty");
    ClickTool(1000);
    // The same collector still listens, so a count that stays at 1 means the second search opened
    // no box.
    EXPECT_EQ(answers.Seen().size(), 1u);
}

TEST_F(BasicMode, ANewSearchEndsTheOldLinkFirst) {
    Connect();
    ASSERT_TRUE(RunUntil([this] { return PortOpen(); }, 2000));
    // The port is exclusive: finding the device again means the old link let go.
    ClickTool(1000);
    ASSERT_TRUE(RunUntil([] { return PortShown() == "COM1  OK"; }, 3000)) << PortShown();
    // The port text only says that the search succeeded; a stored row shows that the new link also
    // carries requests and replies.
    ClickTool(1001);
    ASSERT_TRUE(RunUntil([&] { return Model().RowsInUse() == 1; }, 3000));
}

TEST_F(BasicMode, TheSearchToolOnTheExtendedPageStartsNoSearch) {
    // The pages count from 0, so 2 is the extended page. The search tool must leave both the port
    // field and the line untouched there.
    Controls().notebook->SetSelection(2);
    ClickTool(1000);
    EXPECT_TRUE(Controls().portText->GetValue().empty());
    EXPECT_TRUE(device.Received().empty());
}

TEST_F(BasicMode, ASilentLinkIsDroppedWithMessageEight) {
    Connect();
    // Bytes came since the mark (none was set yet): only more time.
    ModalAnswers answers;
    // The handler is called directly instead of waiting for the timer. This first call sees bytes
    // from the connection, notes how far they have come and starts the timer again.
    Session().OnTimeoutTimer();
    EXPECT_TRUE(answers.Seen().empty());
    EXPECT_TRUE(frame->Timers().timeout->IsRunning());

    // No byte has arrived since the mark set by the first call, so this one gives the link up.
    Session().OnTimeoutTimer(); // nothing since

    ASSERT_EQ(answers.Seen().size(), 1u);
    EXPECT_EQ(answers.Seen()[0].message,
              wxString::FromUTF8("Urządzenie nie odpowiada,\nnależy sprawdzić podłączenie."));
    EXPECT_EQ(Session().Mode(), 1);
    // The port number survives the drop, while the mode falls back to 1 and the baud index becomes
    // 8. The polling timer and the worker must both have stopped.
    EXPECT_EQ(Session().Port(), 1);
    EXPECT_EQ(TheLink().BaudIndex(), 8);
    EXPECT_FALSE(TheLink().Active());
    EXPECT_FALSE(frame->Timers().poll->IsRunning());
    EXPECT_FALSE(TheLink().WorkerRunning());
}

// Tests of the table alone, with no device: reply text goes in through ReceiveText, and the grid
// is then compared with the model.
class MeasurementTableTest : public MainWindowTest {
protected:
    // Numbering starts at 1000 on each call, so Receive(25) ends with N:1024 and a second call
    // begins again at N:1000.
    void Receive(int replies) {
        std::string text;
        for (int i = 0; i < replies; ++i)
            text += "N:" + std::to_string(1000 + i) +
                    " Time:12:00:00 T1=+1C T2=+2C T3=+3C T4=+4C T5=+5C T6=+6C T7=+7C T8=+8C\r\n";
        ReceiveText(text);
        // New rows reach the grid a moment later, a few at a time.
        EXPECT_TRUE(RunUntil(
            [&] {
                // The grid is compared with RowCount and not with RowsInUse, because it also shows
                // rows that hold no measurement: after clearing, none is in use but 19 are still
                // there.
                return Controls().grid->GetNumberRows() == static_cast<int>(Model().RowCount());
            },
            1000));
    }
    // Clicks the refresh tool and answers its question. The answer is queued before the click,
    // since the box is modal and the click does not return until it has been answered. Meant for
    // the table page; on the other pages no question comes.
    void Refresh(int answer) {
        ModalAnswers answers;
        answers.Queue(answer);
        ClickTool(1002);
        ASSERT_EQ(answers.Seen().size(), 1u);
        EXPECT_EQ(answers.Seen()[0].caption, "Pytanie");
        EXPECT_EQ(answers.Seen()[0].message,
                  wxString::FromUTF8("Czy usunąć z tabeli wyniki dotychczasowych pomiarów?"));
        EXPECT_EQ(answers.Seen()[0].yesLabel, "Tak");
        EXPECT_EQ(answers.Seen()[0].noLabel, "Nie");
    }
};

TEST_F(MeasurementTableTest, RowsGrowAsNeededAndClearingAsksFirst) {
    // Numbers 1000 to 1024 fill rows 0 to 24, so row 24 is the last one and shows N:1024.
    Receive(25);
    EXPECT_EQ(Model().RowsInUse(), 25);
    EXPECT_EQ(Controls().grid->GetNumberRows(), 25);
    EXPECT_EQ(Controls().grid->GetCellValue(24, 0), "N:1024");

    for (int notYes : {wxID_NO, wxID_CANCEL}) { // Escape or a closed box: Cancel
        Refresh(notYes);
        EXPECT_EQ(Model().RowsInUse(), 25);
        EXPECT_EQ(Controls().grid->GetCellValue(24, 9), "T8=+8C");
    }

    Refresh(wxID_YES);
    EXPECT_EQ(Model().RowsInUse(), 0);
    // Clearing cuts the grid back to 19 empty rows rather than to none.
    EXPECT_EQ(Controls().grid->GetNumberRows(), 19);
    for (int row = 0; row < 19; ++row)
        ASSERT_TRUE(Controls().grid->GetCellValue(row, 0).empty());
    // Nineteen replies fill the rows left by the clearing, and one row is appended for the last.
    Receive(20); // the twentieth appends a row again
    EXPECT_EQ(Controls().grid->GetNumberRows(), 20);

    // With fewer than 20 measurements nothing is deleted, only emptied.
    Refresh(wxID_YES);
    EXPECT_EQ(Controls().grid->GetNumberRows(), 19);
    // Five replies fit into the 19 rows, so this clearing removes no row and only empties cells;
    // row 4 held the last of them.
    Receive(5);
    Refresh(wxID_YES);
    EXPECT_EQ(Controls().grid->GetNumberRows(), 19);
    EXPECT_TRUE(Controls().grid->GetCellValue(4, 0).empty());
}

TEST_F(MeasurementTableTest, ClearingEmptiesTheRowsOnTheScreen) {
    Receive(3);
    // The rows must be seen drawn first. Without this wait, a screen not painted yet would already
    // satisfy the check for no ink below.
    ASSERT_TRUE(RunUntil([] { return InkInRow(Controls().grid, 2) > 0; }, 1000));
    Refresh(wxID_YES);
    EXPECT_TRUE(RunUntil(
        [] { return InkInRow(Controls().grid, 0) == 0 && InkInRow(Controls().grid, 2) == 0; },
        1000));
}

TEST_F(MeasurementTableTest, NewRowsScrollIntoViewUntilTheUserScrollsAway) {
    // More rows than the page shows at once, so the last one is visible only if the grid has
    // scrolled to it.
    Receive(60);
    EXPECT_TRUE(RunUntil([] { return Controls().grid->IsVisible(59, 0, false); }, 1000));
    EXPECT_TRUE(RunUntil([] { return InkInRow(Controls().grid, 59) > 0; }, 1000));

    Controls().grid->Scroll(0, 0); // the user goes back to read the first rows
    int x = 0, y = 0;
    Controls().grid->GetViewStart(&x, &y);
    Receive(5);
    // Starts at -1, unlike x and y, so the positions cannot agree unless GetViewStart has filled
    // them in.
    int x2 = -1, y2 = -1;
    Controls().grid->GetViewStart(&x2, &y2);
    EXPECT_EQ(wxPoint(x2, y2), wxPoint(x, y));
    EXPECT_FALSE(Controls().grid->IsVisible(64, 0, false));

    // A scroll that was only queued would show itself in this time.
    RunFor(50);
    EXPECT_FALSE(Controls().grid->IsVisible(64, 0, false));
    // Having the newest row in view turns following on again. There are now 65 rows, so the next
    // reply lands in row 65 and must be scrolled to.
    Controls().grid->MakeCellVisible(64, 0); // and down to the newest again
    Receive(1);
    EXPECT_TRUE(RunUntil([] { return Controls().grid->IsVisible(65, 0, false); }, 1000));
    EXPECT_TRUE(RunUntil([] { return InkInRow(Controls().grid, 65) > 0; }, 1000));
}

// Readings while the chart page shows leave the chart alone (it is drawn when
// the user or the refresh asks), and the hidden table shows them the moment
// its page is back.
TEST_F(MeasurementTableTest, ReadingsWhileTheChartShowsNeitherRepaintItNorGetLost) {
    Receive(30);
    // All eight sensors are switched on, one bit each.
    Model().SetSensorMask(0xFF);
    Controls().notebook->SetSelection(1);
    // Lets the paints caused by the page change itself pass, so they are not counted as caused by
    // readings.
    RunFor(300);
    // Counted while the readings come; the handler goes with the window.
    const auto paints = std::make_shared<int>(0);
    // Both values are shared pointers captured by copy, because the handler stays bound to the
    // panel after this function has ended; references to locals would then dangle. Clearing the
    // flag stops the counting for later paints.
    const auto counting = std::make_shared<bool>(true);
    Controls().chartPanel->Bind(wxEVT_PAINT, [paints, counting](wxPaintEvent& event) {
        *paints += *counting ? 1 : 0;
        // Passes the event on, so the panel's own paint handler still runs.
        event.Skip();
    });
    for (int i = 0; i < 6; ++i) {
        // Numbers 2000 to 2005 go to rows 30 to 35, behind the 30 rows already there.
        ReceiveText("N:" + std::to_string(2000 + i) +
                    " Time:12:00:00 T1=+1C T2=+2C T3=+3C T4=+4C T5=+5C T6=+6C T7=+7C T8=+8C\r\n");
        RunFor(100);
    }
    RunFor(300);
    *counting = false;
    EXPECT_EQ(*paints, 0);
    EXPECT_EQ(Model().RowsInUse(), 36);

    Controls().notebook->SetSelection(0);
    // Checked without running events first: showing the page must itself bring the grid up to the
    // model's row count.
    EXPECT_EQ(Controls().grid->GetNumberRows(), static_cast<int>(Model().RowCount()));
    EXPECT_TRUE(RunUntil([] { return Controls().grid->IsVisible(35, 0, false); }, 1000));
    EXPECT_TRUE(RunUntil([] { return InkInRow(Controls().grid, 35) > 0; }, 1000));
    EXPECT_EQ(Controls().grid->GetCellValue(35, 0), "N:2005");
}

TEST_F(MeasurementTableTest, TheCountKeepsGrowingPastTheOldLimit) {
    MeasurementStore rows;
    // These rows are empty and only set the starting point, which saves feeding 65,535 replies.
    rows.AppendRows(65535);
    // With 65534 rows in use, the first reply goes to index 65534, the last loaded row, and the
    // second needs an appended row at 65535. The count ends at 65536, one more than 16 bits can
    // hold.
    Model().LoadRows(std::move(rows), 65534);
    Receive(2);
    EXPECT_EQ(Model().RowsInUse(), 65536);
    EXPECT_EQ(Controls().grid->GetCellValue(65534, 0), "N:1000");
    EXPECT_EQ(Controls().grid->GetCellValue(65535, 0), "N:1001");
    // A count wrapped to 16 bits would start over at the top of the table, so row 0 must still be
    // empty.
    EXPECT_TRUE(Controls().grid->GetCellValue(0, 0).empty());
}

TEST_F(MeasurementTableTest, TheRefreshToolRepaintsTheChartAndIgnoresTheExtendedPage) {
    Receive(3);
    ModalAnswers answers;
    Controls().notebook->SetSelection(1);
    ClickTool(1002);
    Controls().notebook->SetSelection(2);
    ClickTool(1002);
    // The question about clearing belongs to the table page; on the chart and extended pages the
    // tool must neither ask nor remove rows.
    EXPECT_TRUE(answers.Seen().empty());
    EXPECT_EQ(Model().RowsInUse(), 3);
}

TEST_F(MainWindowTest, AboutBoxNamesTheProgramAndVersion) {
    ModalAnswers answers;
    ClickTool(1005);
    ASSERT_EQ(answers.Seen().size(), 1u);
    EXPECT_EQ(answers.Seen()[0].caption, "Informacja o programie");
    EXPECT_TRUE(answers.Seen()[0].message.StartsWith(wxString::FromUTF8(
        "Program demonstracyjny dla\n8-kanałowego termometru PC\nv.2.03-2\n\n")));
    EXPECT_FALSE(answers.Seen()[0].message.Contains("http")); // no made-up address
    // Only the OK button and the icon are compared; other style bits are masked out.
    EXPECT_EQ(answers.Seen()[0].style & (wxOK | wxICON_MASK), wxOK | wxICON_INFORMATION);
}

TEST_F(MainWindowTest, SensorToolsFlipTheirBitAndTheExtendedPageIdlesTheLink) {
    // The tools show which curves are shown: pressed or not, on the screen.
    Controls().notebook->SetSelection(1);
    RunFor(100);
    // The second tool bar found holds the sensor tools; at() throws, and so fails the test, if
    // there is none.
    wxToolBar* sensors = FindWindows<wxToolBar>(frame).at(1);
    const wxImage released = ScreenOf(sensors);
    ClickTool(1006);
    ClickTool(1013);
    // Tool 1006 stands for bit 0 and tool 1013 for bit 7: 0x01 + 0x80 = 0x81.
    EXPECT_EQ(Model().SensorMask(), 0x81u);
    RunFor(100);
    const wxImage pressed = ScreenOf(sensors);
    EXPECT_TRUE(sensors->GetToolState(1006) && sensors->GetToolState(1013));
    EXPECT_FALSE(sensors->GetToolState(1007));
    // Counts the pixels that differ between two pictures. The size comes from the first, so the
    // second must be at least as large.
    const auto differing = [](const wxImage& a, const wxImage& b) {
        int count = 0;
        for (int y = 0; y < a.GetHeight(); ++y)
            for (int x = 0; x < a.GetWidth(); ++x)
                count += PixelAt(a, x, y) != PixelAt(b, x, y);
        return count;
    };
    EXPECT_GT(differing(released, pressed), 50) << "a pressed sensor tool looks the same";
    ClickTool(1006);
    EXPECT_EQ(Model().SensorMask(), 0x80u);
    ClickTool(1013);
    RunFor(100);
    // An exact match, unlike the threshold above: once both tools are released, not a single pixel
    // may differ from the first picture.
    EXPECT_EQ(differing(released, ScreenOf(sensors)), 0) << "released tools look as at the start";
    ClickTool(1013);
    EXPECT_EQ(Model().SensorMask(), 0x80u);

    // Each round goes back to the table page first, so that selecting the extended page is a real
    // page change. Modes 2 and 3 are kept; 0, 1 and 4 become 1.
    for (std::uint8_t mode : {0, 1, 2, 3, 4}) {
        Controls().notebook->SetSelection(0);
        Session().SetModeForTesting(mode);
        Controls().notebook->SetSelection(2);
        EXPECT_EQ(Session().Mode(), mode == 2 || mode == 3 ? mode : 1) << int(mode);
    }
    // The contrast: going to the chart page leaves mode 0 alone.
    Session().SetModeForTesting(0);
    Controls().notebook->SetSelection(1);
    EXPECT_EQ(Session().Mode(), 0);
}

namespace {

// Where the keyboard's focus is when a key is pressed.
enum class Place { Table, Chart, Extended };

const char* NameOf(Place place) {
    return place == Place::Table ? "table" : place == Place::Chart ? "chart" : "extended page";
}

// What one press led to, counted.
struct Outcome {
    std::size_t searches = 0, measures = 0, folders = 0, files = 0, boxes = 0, pageChanges = 0,
                sensorToggles = 0;
    // Compares all seven counts, so an unwanted side effect fails a key just as a missing action
    // does.
    bool operator==(const Outcome& o) const {
        return searches == o.searches && measures == o.measures && folders == o.folders &&
               files == o.files && boxes == o.boxes && pageChanges == o.pageChanges &&
               sensorToggles == o.sensorToggles;
    }
};

// Lets GoogleTest print the counts by name when two outcomes differ.
std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    return out << "searches " << o.searches << ", measures " << o.measures << ", folder dialogs "
               << o.folders << ", file dialogs " << o.files << ", boxes " << o.boxes
               << ", page changes " << o.pageChanges << ", sensor toggles " << o.sensorToggles;
}

} // namespace

// One press of a key is one action wherever the focus is: a key that travels
// up through the windows must not run its handler once per level.
TEST_F(BasicMode, EachKeyActsOnceWhereverTheFocusIs) {
    WindowManager desktop;
    ASSERT_TRUE(desktop.Running());
    Connect();
    ScriptedChoosers choosers;
    // Both choosers answer without a choice, so a key that opens one is counted but saves and
    // loads nothing.
    choosers.folderAnswer = {false, {}};
    choosers.fileAnswer = {false, {}};
    std::size_t pageChanges = 0;
    Controls().notebook->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [&](wxNotebookEvent& event) {
        ++pageChanges;
        // Counts and passes the event on; without Skip the program's own handler would not see the
        // page change.
        event.Skip();
    });
    std::size_t sensorToggles = 0;
    // Bound to the frame, so each menu event for tool 1006 that reaches it is counted, repeats of
    // one press included.
    frame->Bind(
        wxEVT_MENU,
        [&](wxCommandEvent& event) {
            ++sensorToggles;
            event.Skip();
        },
        1006);
    frame->Raise();
    ASSERT_TRUE(RunUntil([this] { return frame->IsActive(); }, 2000));
    // A search probes once at the line's speed; a measurement asks once.
    const auto probesAndMeasures = [this] {
        // Searches are counted in first, measurement requests in second. Both start with ">T", and
        // a zero byte right behind it marks a measurement: ">T>T\0" gives one of each. A ">T" at
        // the very end counts as a search until its zero arrives.
        std::pair<std::size_t, std::size_t> counts;
        const std::string wire = device.Received();
        for (std::size_t at = wire.find(">T"); at != std::string::npos;
             at = wire.find(">T", at + 2))
            ++(at + 2 < wire.size() && wire[at + 2] == '\0' ? counts.second : counts.first);
        return counts;
    };

    struct Key {
        const char* name;
        int key, modifiers;
    };
    const Key keys[] = {{"Ctrl+F", 'F', wxMOD_CONTROL},
                        {"F5", WXK_F5, wxMOD_NONE},
                        {"Ctrl+S", 'S', wxMOD_CONTROL},
                        {"Ctrl+O", 'O', wxMOD_CONTROL},
                        {"Ctrl+L", 'L', wxMOD_CONTROL},
                        {"Ctrl+P", 'P', wxMOD_CONTROL},
                        {"Ctrl+1", '1', wxMOD_CONTROL},
                        {"Ctrl+2", '2', wxMOD_CONTROL},
                        {"Ctrl+3", '3', wxMOD_CONTROL},
                        {"Ctrl+Shift+1", '1', wxMOD_CONTROL | wxMOD_SHIFT},
                        {"Ctrl+Shift+N", 'N', wxMOD_CONTROL | wxMOD_SHIFT}};
    // What each key does once, by where the focus is; a page key from its own
    // page changes nothing.
    const auto expected = [](Place place, const std::string& key) {
        // Starts with nothing expected, and each key sets one count. The last branch is for the
        // page keys alone: character 5 of "Ctrl+2" is '2', which gives page 1, the same value as
        // Place::Chart. A new key needs a branch of its own before it.
        Outcome o;
        const bool extended = place == Place::Extended;
        if (key == "Ctrl+F")
            o.searches = extended ? 0 : 1;
        else if (key == "F5")
            o.measures = extended ? 0 : 1;
        else if (key == "Ctrl+S")
            o.folders = 1;
        // The question before loading over a link; the alarms; the names; the
        // report.
        else if (key == "Ctrl+O" || key == "Ctrl+L" || key == "Ctrl+Shift+N" || key == "Ctrl+P")
            o.boxes = 1;
        else if (key == "Ctrl+Shift+1")
            o.sensorToggles = 1;
        else
            o.pageChanges = key[5] - '1' == static_cast<int>(place) ? 0 : 1;
        return o;
    };

    wxUIActionSimulator keyboard;
    for (Place place : {Place::Table, Place::Chart, Place::Extended}) {
        for (const Key& key : keys) {
            SCOPED_TRACE(std::string(key.name) + " with the focus on the " + NameOf(place));
            // The place as a user reaches it: the page shown, then its control.
            if (Controls().notebook->GetSelection() != static_cast<int>(place)) {
                // The values of Place double as page indexes, so their order must follow the
                // notebook's tabs. The page is checked for each key because the page keys of the
                // previous rounds may have left another one open.
                Controls().notebook->SetSelection(static_cast<size_t>(place));
                RunFor(100);
            }
            wxWindow* target = place == Place::Table ? static_cast<wxWindow*>(Controls().grid)
                               : place == Place::Chart
                                   ? Controls().chartPanel
                                   : static_cast<wxWindow*>(Controls().clockDateText);
            target->SetFocus();
            ASSERT_TRUE(RunUntil(
                [&] {
                    // The focus may sit in a child window of the control, as with a grid, so a
                    // descendant of the target counts as well.
                    wxWindow* focus = wxWindow::FindFocus();
                    return focus && (focus == target || target->IsDescendant(focus));
                },
                1000))
                << (wxWindow::FindFocus()
                        ? wxString(wxWindow::FindFocus()->GetClassInfo()->GetClassName())
                        : wxString("nothing"))
                << " has it";

            ModalAnswers answers;
            // Two answers, so that a second box from the same press would also be answered and
            // show up in the count.
            answers.Queue(wxID_NO);
            answers.Queue(wxID_NO);
            const auto wireBefore = probesAndMeasures();
            const std::size_t foldersBefore = choosers.folderAsked.size();
            const std::size_t filesBefore = choosers.fileAsked.size();
            const std::size_t pagesBefore = pageChanges;
            const std::size_t togglesBefore = sensorToggles;
            // Works out afresh, at each call, what has happened since the values above were taken.
            // It serves both the waiting and the final comparison.
            const auto outcome = [&] {
                const auto wireAfter = probesAndMeasures();
                Outcome got;
                got.searches = wireAfter.first - wireBefore.first;
                got.measures = wireAfter.second - wireBefore.second;
                got.folders = choosers.folderAsked.size() - foldersBefore;
                got.files = choosers.fileAsked.size() - filesBefore;
                got.boxes = answers.Seen().size();
                got.pageChanges = pageChanges - pagesBefore;
                got.sensorToggles = sensorToggles - togglesBefore;
                return got;
            };
            const Outcome want = expected(place, key.name);
            keyboard.Char(key.key, key.modifiers);
            // Until what one press does has come (a slow build takes longer),
            // then long enough for any repeat of the same press to show.
            RunUntil([&] { return outcome() == want; }, 5000);
            // For keys that should do nothing, the wait before this ends at once, so this pause is
            // the only time in which a wrong action can show.
            RunFor(400);
            const Outcome got = outcome();
            EXPECT_EQ(got, want);
            // A search replaces the link. The port must be open again before the next key, or a
            // request by F5 might not be heard by the device.
            if (got.searches) {
                ASSERT_TRUE(RunUntil([this] { return PortOpen(); }, 2000));
            }
        }
    }
}

// Keys pressed as a user presses them (through the display), each doing what
// its tool, tab or menu item does; the tooltips name them.
TEST_F(BasicMode, EachKeyDoesWhatItsToolDoes) {
    ScriptedChoosers choosers;
    frame->Raise();
    RunFor(100);
    wxUIActionSimulator keyboard;
    // Focus is given once: the keys must keep working wherever it goes, also
    // after the page that held it was left.
    Controls().grid->SetFocus();
    RunFor(50);
    // Presses a key and runs events for a moment, so that its handler has a chance to finish
    // before the caller looks at the result.
    const auto press = [&](int key, int modifiers) {
        keyboard.Char(key, modifiers);
        RunFor(150);
    };
    press('F', wxMOD_CONTROL);
    ASSERT_TRUE(RunUntil([] { return PortShown() == "COM1  OK"; }, 3000)) << PortShown();
    ASSERT_TRUE(RunUntil([this] { return PortOpen(); }, 2000));
    press(WXK_F5, wxMOD_NONE);
    ASSERT_TRUE(RunUntil([&] { return Model().RowsInUse() == 1; }, 3000));

    choosers.folderAnswer = {false, {}};
    press('S', wxMOD_CONTROL);
    EXPECT_EQ(choosers.folderAsked.size(), 1u);
    {
        ModalAnswers answers;
        answers.Queue(wxID_NO); // loading would end the measuring: not now
        press('O', wxMOD_CONTROL);
        ASSERT_EQ(answers.Seen().size(), 1u);
        EXPECT_TRUE(answers.Seen()[0].message.StartsWith(wxString::FromUTF8("Odczyt pliku")));
    }
    {
        ModalAnswers answers;
        answers.Queue(wxID_CANCEL);
        press('L', wxMOD_CONTROL);
        ASSERT_EQ(answers.Seen().size(), 1u);
        EXPECT_EQ(answers.Seen()[0].caption, "Alarmy");
    }
    press('2', wxMOD_CONTROL);
    EXPECT_EQ(Controls().notebook->GetSelection(), 1);
    // The extended page by key only shows: the read-out takes a click on its
    // tab or its button, and would end the measuring.
    press('3', wxMOD_CONTROL);
    EXPECT_EQ(Controls().notebook->GetSelection(), 2);
    // Gives a read-out time to begin, so that the empty field and the missing "+++" on the line
    // mean something.
    RunFor(500);
    EXPECT_TRUE(Controls().comText->GetValue().empty());
    EXPECT_EQ(device.Received().find("+++"), std::string::npos);
    press('1', wxMOD_CONTROL);
    EXPECT_EQ(Controls().notebook->GetSelection(), 0);

    const std::vector<wxToolBar*> bars = FindWindows<wxToolBar>(frame);
    ASSERT_FALSE(bars.empty());
    const std::pair<int, const char*> tips[] = {
        {1000, "(Ctrl+F)"}, {1001, "(F5)"}, {1003, "(Ctrl+S)"}, {1004, "(Ctrl+O)"}};
    // The first tool bar holds the main tools; each tooltip must end with the key that was pressed
    // for it above.
    for (const auto& [id, key] : tips)
        EXPECT_TRUE(bars[0]->GetToolShortHelp(id).EndsWith(key)) << id;
}
