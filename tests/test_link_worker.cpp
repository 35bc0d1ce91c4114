/*
 * Runs the link worker against pseudo-terminals and checks what it does to the shared queues, to
 * the port, and when told to stop. A test sets portNumber and baudIndex, launches the worker, then
 * waits for visible effects: the line speed, the rx and tx pointers, the bytes reaching the other
 * side. Fixture tests use a bare RawPty, while the LinkWorkerUnplug tests use the simulated
 * thermometer, which can hang up. The queues and settings are globals shared by the tests, so a
 * worker has to be stopped and its end awaited before the next one is launched.
 */
#include "LinkTestSupport.h"
#include "link/CComm.h"
#include "link/LinkBuffers.h"
#include "link/LinkState.h"
#include "link/LinkWorker.h"
#include "sim/PtyThermometer.h"

#include <cstdio>
#include <gtest/gtest.h>

using namespace dazod8o;

namespace {

constexpr int kPort = 201;

// Copies the bytes between rxRead and rxWrite without consuming them, so a wait can call it again
// and again. The pause keeps the worker from moving a pointer between the loads.
std::string Pending() {
    LinkPause pause;
    return std::string(reinterpret_cast<const char*>(rxRead.load()),
                       static_cast<std::size_t>(rxWrite.load() - rxRead.load()));
}

class LinkWorkerTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.Ok());
        portNumber = kPort;
        baudIndex = 4;
    }
    // Runs after a failed ASSERT too, so the worker is gone before the terminal and the mapping
    // are destroyed. Tests that stopped the worker themselves come through here a second time.
    void TearDown() override {
        RequestLinkStop();
        EXPECT_TRUE(WaitForLinkWorkerEnd(3000));
    }
    // Started, and the port opened by the worker at 19200 baud.
    void StartConnected() {
        ASSERT_TRUE(LaunchLinkWorker());
        ASSERT_TRUE(WaitFor([&] { return cfgetospeed(&Settings()) == B19200; }, 2000));
    }
    const termios& Settings() {
        settings = pty.Settings();
        return settings;
    }

    // Declared before the mapping, which takes its path from it.
    RawPty pty;
    ComMapping mapping{kPort, pty.slavePath};
    termios settings{};
};

} // namespace

TEST_F(LinkWorkerTest, StartsWithEmptyQueuesAndCopiesBytesInOrder) {
    StartConnected();
    EXPECT_EQ(portActive, 1);
    EXPECT_EQ(txStart.load(), txBuffer);
    EXPECT_EQ(txEnd.load(), txBuffer);
    pty.Send("N:0001 Time:12:00:00");
    pty.Send(" T1=+21.5C");
    // 20 bytes and then 10: the two sends must join with nothing lost between them.
    ASSERT_TRUE(WaitFor([] { return Pending().size() == 30; }, 2000));
    EXPECT_EQ(Pending(), "N:0001 Time:12:00:00 T1=+21.5C");
}

TEST_F(LinkWorkerTest, UnconsumedBytesAreNeverOverwritten) {
    StartConnected();
    std::string sent;
    // The letters repeat every 23 bytes. Neither 1023 nor 1024 is a multiple of 23, so a wrap at
    // the buffer's end would show as a mismatch.
    for (int i = 0; i < 1500; ++i)
        sent += static_cast<char>('A' + i % 23);
    pty.Send(sent);
    // 1500 bytes and no consumer: the buffer fills to one short of its end
    // and the rest waits, in order, instead of wrapping over the first ones.
    ASSERT_TRUE(WaitFor([] { return rxWrite.load() == rxBase.load() + 1023; }, 3000));
    // Time for the worker to do damage while the buffer is full; the comparison below would show
    // it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ConsumeReceived([&](const std::uint8_t* bytes, std::size_t count) {
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), count), sent.substr(0, 1023));
        return count;
    });
    // Returning the whole count freed the buffer, so the remaining 1500 - 1023 = 477 bytes can
    // come in.
    ASSERT_TRUE(WaitFor([] { return Pending().size() == 477; }, 3000));
    EXPECT_EQ(Pending(), sent.substr(1023));
}

TEST_F(LinkWorkerTest, ANewCommandDropsWhatWasWaiting) {
    StartConnected();
    pty.Send(std::string(1500, 'x'));
    ASSERT_TRUE(WaitFor([] { return rxWrite.load() == rxBase.load() + 1023; }, 3000));
    const std::uint8_t escape[] = {'+', '+', '+'};
    StageCommand(escape, sizeof escape);
    // Seen on the line before the answer is sent; an earlier answer could be dropped along with
    // the old bytes.
    EXPECT_EQ(pty.Collect(200), "+++");
    pty.Send("OK\r");
    ASSERT_TRUE(WaitFor([] { return Pending() == "OK\r"; }, 3000)) << Pending().size();
}

TEST_F(LinkWorkerTest, AQueuedCommandIsSentOnceAndABusyQueueDropsTheNext) {
    StartConnected();
    const std::uint8_t request[] = {'>', 'T', 0};
    const std::uint8_t other[] = {'X', 'Y'};
    {
        LinkPause pause; // the worker cannot flush meanwhile
        EXPECT_TRUE(QueueTransmit(request, 3));
        EXPECT_FALSE(QueueTransmit(other, 2));
    }
    ASSERT_TRUE(WaitFor([] { return txEnd.load() == txStart.load(); }, 2000));
    // The length is given because the request ends in a NUL, which must be sent too. Equality also
    // shows that "XY" was refused, not delayed.
    EXPECT_EQ(pty.Collect(200), std::string(">T\0", 3));
    EXPECT_TRUE(QueueTransmit(request, 3));
    EXPECT_EQ(pty.Collect(200), std::string(">T\0", 3));
}

TEST_F(LinkWorkerTest, APausedWorkerTouchesNothing) {
    StartConnected();
    {
        LinkPause pause;
        std::uint8_t* const before = rxWrite.load();
        pty.Send("while paused");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(rxWrite.load(), before);
    }
    // The bytes sent meanwhile were held up, not lost.
    ASSERT_TRUE(WaitFor([] { return Pending() == "while paused"; }, 2000));
}

TEST_F(LinkWorkerTest, StopEndsTheWorkerAndClosesThePort) {
    StartConnected();
    RequestLinkStop();
    ASSERT_TRUE(WaitForLinkWorkerEnd(2000));
    EXPECT_FALSE(LinkPortOpen());
    EXPECT_FALSE(LinkWorkerRunning());
    // The port is free again for someone else.
    CComm other;
    EXPECT_TRUE(other.Open(kPort, 19200, 8, 0, 0, 0));
}

TEST_F(LinkWorkerTest, StopEndsAWorkerThatNeverOpened) {
    // Stopped at once, and after the worker has had time to fail at opening. portActive is 1 in
    // both cases: it tells that the port is wanted, not that it is open.
    for (int waitMs : {0, 350}) {
        ComMapping missing(kPort, "/nonexistent/tty");
        ASSERT_TRUE(LaunchLinkWorker());
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        EXPECT_EQ(portActive, 1) << waitMs;
        EXPECT_TRUE(LinkWorkerRunning());
        RequestLinkStop();
        EXPECT_TRUE(WaitForLinkWorkerEnd(1000)) << waitMs;
        EXPECT_EQ(portActive, 0);
    }
}

TEST(LinkWorkerUnplug, AHungUpPortIsReopenedWhenTheDeviceReturns) {
    char linkTemplate[] = "/tmp/dazod8o-linkXXXXXX";
    ASSERT_TRUE(mkdtemp(linkTemplate));
    // The mapping names this link, so the path stays the same when the device comes back.
    const std::string link = std::string(linkTemplate) + "/ttyD8O";
    SimOptions options;
    PtyThermometer device(options);
    ASSERT_TRUE(device.Start(link));
    ComMapping mapping(kPort, link);
    portNumber = kPort;
    baudIndex = 4;
    ASSERT_TRUE(LaunchLinkWorker());
    ASSERT_TRUE(WaitFor([&] { return device.LineBaud() == 19200; }, 2000));

    const std::uint8_t request[] = {'>', 'T', 0};
    ASSERT_TRUE(QueueTransmit(request, 3));
    ASSERT_TRUE(WaitFor([] { return Pending().find("T8=") != std::string::npos; }, 2000));

    device.HangUp();
    ASSERT_TRUE(WaitFor([] { return !LinkPortOpen(); }, 2000));
    EXPECT_EQ(portActive, 1); // still wanted: the worker keeps trying
    std::this_thread::sleep_for(std::chrono::milliseconds(250));

    ASSERT_TRUE(device.Replug());
    ASSERT_TRUE(WaitFor([&] { return device.LineBaud() == 19200; }, 3000));
    {
        // The first reply is still in the buffer, and its "T8=" would end the last wait before the
        // new reply came. The worker moves rxWrite itself, hence the pause.
        LinkPause pause;
        rxRead = rxBuffer;
        rxWrite = rxBuffer;
    }
    ASSERT_TRUE(QueueTransmit(request, 3));
    ASSERT_TRUE(WaitFor([] { return Pending().find("T8=") != std::string::npos; }, 2000));

    RequestLinkStop();
    EXPECT_TRUE(WaitForLinkWorkerEnd(2000));
    device.Stop();
    // The link goes first: rmdir removes only an empty directory.
    std::remove(link.c_str());
    rmdir(linkTemplate);
}

TEST(LinkWorkerUnplug, StopEndsAWorkerWhosePortVanished) {
    SimOptions options;
    PtyThermometer device(options);
    ASSERT_TRUE(device.Start());
    ComMapping mapping(kPort, device.SlavePath());
    portNumber = kPort;
    baudIndex = 4;
    ASSERT_TRUE(LaunchLinkWorker());
    ASSERT_TRUE(WaitFor([&] { return device.LineBaud() == 19200; }, 2000));
    device.HangUp();
    // Unlike the test above, the device never returns, so the stop has to reach a worker left
    // without its port.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    RequestLinkStop();
    EXPECT_TRUE(WaitForLinkWorkerEnd(2000));
    EXPECT_FALSE(LinkPortOpen());
}
