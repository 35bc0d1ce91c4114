// A signal to end (logout, a closed terminal, Ctrl+C) closes the window once,
// on the GUI thread, with no box left open and none opened afterwards.
#include "GuiHost.h"
#include "toolkit/Boxes.h"
#include "toolkit/StopSignals.h"

#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <wx/app.h>

using namespace dazod8o;

namespace {

struct SignalCase {
    int signal;
    const char* name;
};

const SignalCase kSignals[] = {{SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}};

void (*HandlerOf(int signal))(int) {
    struct sigaction now {};
    sigaction(signal, nullptr, &now);
    return now.sa_handler;
}

} // namespace

TEST(StopSignals, EachSignalClosesOnceAndLaterOnesChangeNothing) {
    for (const SignalCase& c : kSignals) {
        SCOPED_TRACE(c.name);
        void (*before)(int) = HandlerOf(c.signal);
        int closes = 0;
        {
            StopSignals signals([&] { ++closes; });
            ASSERT_TRUE(signals.Catching());
            std::raise(c.signal);
            ASSERT_TRUE(RunUntil([&] { return closes > 0; }, 5000));
            EXPECT_TRUE(signals.Stopping());
            // During the close: seen, and no second close.
            std::raise(c.signal);
            std::raise(c.signal);
            ASSERT_TRUE(RunUntil([&] { return signals.SignalsSeen() == 3; }, 5000));
            RunFor(100);
            EXPECT_EQ(closes, 1);
        }
        // Gone: the signal is handled as before.
        EXPECT_EQ(HandlerOf(c.signal), before);
    }
}

TEST(StopSignals, OnlyOneCatchesAtATime) {
    int closes = 0;
    StopSignals first([&] { ++closes; });
    {
        StopSignals second([&] { closes += 10; });
        EXPECT_TRUE(first.Catching());
        EXPECT_FALSE(second.Catching());
    }
    std::raise(SIGTERM);
    ASSERT_TRUE(RunUntil([&] { return closes > 0; }, 5000));
    RunFor(100);
    EXPECT_EQ(closes, 1);
}

// The box open when the signal comes is shown as to a user: it ends as with
// Escape, the window closes only after the code that showed it ran on, and
// the box that code shows next is never shown.
TEST(StopSignals, ABoxOpenEndsFirstAndNoneOpensAfter) {
    auto real = std::make_unique<RealBoxes>();
    int closes = 0;
    StopSignals signals([&] { ++closes; });
    ASSERT_TRUE(signals.Catching());
    wxTheApp->CallAfter([] { std::raise(SIGTERM); });
    int first = 0;
    int closesWhenAnswered = -1;
    {
        ProgramBox box(wxT("Pierwsze pytanie"), wxT("Pytanie"), wxYES_NO | wxICON_QUESTION);
        first = box.ShowModal(); // the signal comes while it is up
        closesWhenAnswered = closes;
    }
    EXPECT_TRUE(signals.Stopping());
    // Were it shown, the host would fail the test on it.
    real.reset();
    int second = 0;
    {
        ProgramBox box(wxT("Drugie pytanie"), wxT("Pytanie"), wxYES_NO | wxICON_QUESTION);
        second = box.ShowModal();
    }
    EXPECT_EQ(first, wxID_CANCEL);
    EXPECT_EQ(closesWhenAnswered, 0);
    EXPECT_EQ(second, wxID_CANCEL);
    ASSERT_TRUE(RunUntil([&] { return closes > 0; }, 5000));
    RunFor(200);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(signals.SignalsSeen(), 1);
}
