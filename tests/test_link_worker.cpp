#include "LinkTestSupport.h"
#include "link/CComm.h"
#include "link/Link.h"
#include "sim/PtyThermometer.h"

#include <cstdio>
#include <gtest/gtest.h>

using namespace dazod8o;

namespace {

constexpr int kPort = 201;

// Takes nothing from the link.
std::size_t TakeAll(const std::uint8_t*, std::size_t count) {
    return count;
}

class LinkWorkerTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.Ok());
        link.SetPort(kPort);
        link.SetBaudIndex(4);
    }
    void TearDown() override {
        link.RequestStop();
        EXPECT_TRUE(link.WaitForWorkerEnd(3000));
    }
    std::string Pending() { return link.PendingCopy(); }
    // Started, and the port opened by the worker at 19200 baud.
    void StartConnected() {
        ASSERT_TRUE(link.Launch());
        ASSERT_TRUE(WaitFor([&] { return cfgetospeed(&Settings()) == B19200; }, 2000));
    }
    const termios& Settings() {
        settings = pty.Settings();
        return settings;
    }

    Link link;
    // Declared before the mapping, which takes its path from it.
    RawPty pty;
    ComMapping mapping{kPort, pty.slavePath};
    termios settings{};
};

} // namespace

TEST_F(LinkWorkerTest, StartsWithEmptyQueuesAndCopiesBytesInOrder) {
    StartConnected();
    EXPECT_TRUE(link.Active());
    EXPECT_FALSE(link.TransmitQueued());
    EXPECT_EQ(link.PendingCount(), 0u);
    pty.Send("N:0001 Time:12:00:00");
    pty.Send(" T1=+21.5C");
    ASSERT_TRUE(WaitFor([&] { return Pending().size() == 30; }, 2000));
    EXPECT_EQ(Pending(), "N:0001 Time:12:00:00 T1=+21.5C");
}

TEST_F(LinkWorkerTest, UnconsumedBytesAreNeverOverwritten) {
    StartConnected();
    std::string sent;
    for (int i = 0; i < 1500; ++i)
        sent += static_cast<char>('A' + i % 23);
    pty.Send(sent);
    // 1500 bytes and no consumer: the buffer fills to one short of its end
    // and the rest waits, in order, instead of wrapping over the first ones.
    ASSERT_TRUE(WaitFor([&] { return link.PendingCount() == 1023; }, 3000));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    link.ConsumeReceived([&](const std::uint8_t* bytes, std::size_t count) {
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), count), sent.substr(0, 1023));
        return count;
    });
    ASSERT_TRUE(WaitFor([&] { return Pending().size() == 477; }, 3000));
    EXPECT_EQ(Pending(), sent.substr(1023));
}

TEST_F(LinkWorkerTest, ANewCommandDropsWhatWasWaiting) {
    StartConnected();
    pty.Send(std::string(1500, 'x'));
    ASSERT_TRUE(WaitFor([&] { return link.PendingCount() == 1023; }, 3000));
    const std::uint8_t escape[] = {'+', '+', '+'};
    link.StageCommand(escape, sizeof escape);
    EXPECT_EQ(pty.Collect(200), "+++");
    pty.Send("OK\r");
    ASSERT_TRUE(WaitFor([&] { return Pending() == "OK\r"; }, 3000)) << Pending().size();
}

TEST_F(LinkWorkerTest, AQueuedCommandIsSentOnceAndABusyQueueDropsTheNext) {
    StartConnected();
    const std::uint8_t request[] = {'>', 'T', 0};
    const std::uint8_t other[] = {'X', 'Y'};
    {
        Link::Pause pause(link); // the worker cannot flush meanwhile
        EXPECT_TRUE(link.QueueTransmit(request, 3));
        EXPECT_FALSE(link.QueueTransmit(other, 2));
    }
    ASSERT_TRUE(WaitFor([&] { return !link.TransmitQueued(); }, 2000));
    EXPECT_EQ(pty.Collect(200), std::string(">T\0", 3));
    EXPECT_TRUE(link.QueueTransmit(request, 3));
    EXPECT_EQ(pty.Collect(200), std::string(">T\0", 3));
}

TEST_F(LinkWorkerTest, APausedWorkerTouchesNothing) {
    StartConnected();
    {
        Link::Pause pause(link);
        const std::uint8_t* const before = link.ReceiveMark();
        pty.Send("while paused");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(link.ReceiveMark(), before);
    }
    ASSERT_TRUE(WaitFor([&] { return Pending() == "while paused"; }, 2000));
}

TEST_F(LinkWorkerTest, StopEndsTheWorkerAndClosesThePort) {
    StartConnected();
    link.RequestStop();
    ASSERT_TRUE(link.WaitForWorkerEnd(2000));
    EXPECT_FALSE(link.PortOpen());
    EXPECT_FALSE(link.WorkerRunning());
    // The port is free again for someone else.
    CComm other;
    EXPECT_TRUE(other.Open(kPort, 19200, 8, 0, 0, 0));
}

TEST_F(LinkWorkerTest, StopEndsAWorkerThatNeverOpened) {
    for (int waitMs : {0, 350}) {
        ComMapping missing(kPort, "/nonexistent/tty");
        ASSERT_TRUE(link.Launch());
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        EXPECT_TRUE(link.Active()) << waitMs;
        EXPECT_TRUE(link.WorkerRunning());
        link.RequestStop();
        EXPECT_TRUE(link.WaitForWorkerEnd(1000)) << waitMs;
        EXPECT_FALSE(link.Active());
    }
}

TEST(LinkWorkerUnplug, AHungUpPortIsReopenedWhenTheDeviceReturns) {
    char linkTemplate[] = "/tmp/dazod8o-linkXXXXXX";
    ASSERT_TRUE(mkdtemp(linkTemplate));
    const std::string path = std::string(linkTemplate) + "/ttyD8O";
    SimOptions options;
    PtyThermometer device(options);
    ASSERT_TRUE(device.Start(path));
    ComMapping mapping(kPort, path);
    Link link;
    link.SetPort(kPort);
    link.SetBaudIndex(4);
    ASSERT_TRUE(link.Launch());
    ASSERT_TRUE(WaitFor([&] { return device.LineBaud() == 19200; }, 2000));

    const std::uint8_t request[] = {'>', 'T', 0};
    ASSERT_TRUE(link.QueueTransmit(request, 3));
    ASSERT_TRUE(WaitFor([&] { return link.PendingCopy().find("T8=") != std::string::npos; }, 2000));

    device.HangUp();
    ASSERT_TRUE(WaitFor([&] { return !link.PortOpen(); }, 2000));
    EXPECT_TRUE(link.Active()); // still wanted: the worker keeps trying
    std::this_thread::sleep_for(std::chrono::milliseconds(250));

    ASSERT_TRUE(device.Replug());
    ASSERT_TRUE(WaitFor([&] { return device.LineBaud() == 19200; }, 3000));
    link.ConsumeReceived(TakeAll);
    ASSERT_TRUE(link.QueueTransmit(request, 3));
    ASSERT_TRUE(WaitFor([&] { return link.PendingCopy().find("T8=") != std::string::npos; }, 2000));

    link.RequestStop();
    EXPECT_TRUE(link.WaitForWorkerEnd(2000));
    device.Stop();
    std::remove(path.c_str());
    rmdir(linkTemplate);
}

TEST(LinkWorkerUnplug, StopEndsAWorkerWhosePortVanished) {
    SimOptions options;
    PtyThermometer device(options);
    ASSERT_TRUE(device.Start());
    ComMapping mapping(kPort, device.SlavePath());
    Link link;
    link.SetPort(kPort);
    link.SetBaudIndex(4);
    ASSERT_TRUE(link.Launch());
    ASSERT_TRUE(WaitFor([&] { return device.LineBaud() == 19200; }, 2000));
    device.HangUp();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    link.RequestStop();
    EXPECT_TRUE(link.WaitForWorkerEnd(2000));
    EXPECT_FALSE(link.PortOpen());
}
