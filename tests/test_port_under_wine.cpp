// The Windows serial layer on a real COM port: the Windows build runs under
// Wine, COM1 is a pseudo-terminal whose other end is the simulated
// thermometer, and the simulator's record says what reached the line.
#include "WineSimLog.h"

#include "link/CComm.h"
#include "link/Link.h"

#include <gtest/gtest.h>

using namespace dazod8o;

namespace {

constexpr std::uint32_t kSpeeds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Drops what the link has received.
std::size_t TakeAll(const std::uint8_t*, std::size_t count) {
    return count;
}

} // namespace

TEST(PortUnderWine, OpensAtEverySpeedAndTheLineCarriesTheFraming) {
    for (std::uint32_t speed : kSpeeds) {
        CComm port;
        ASSERT_TRUE(port.Open(1, speed, 8, 0, 0, 0)) << speed;
        const std::string marker = "@" + std::to_string(speed) + "@";
        ASSERT_TRUE(port.Write(reinterpret_cast<const std::uint8_t*>(marker.data()),
                               static_cast<std::uint16_t>(marker.size())));
        EXPECT_TRUE(SimLogHas([&](const SimLine& line) {
            return line.kind == "HEARD" && line.baud == speed && line.framing == "8N1" &&
                   line.bytes.find(marker) != std::string::npos;
        })) << speed;
    }
    // Another framing reaches the line: two stop bits show. (A Linux
    // pseudo-terminal always keeps eight bits without parity, whatever is asked.)
    CComm port;
    ASSERT_TRUE(port.Open(1, 9600, 7, 2, 2, 0));
    ASSERT_TRUE(port.Write(reinterpret_cast<const std::uint8_t*>("@7E2@"), 5));
    EXPECT_TRUE(SimLogHas([](const SimLine& line) {
        return line.kind == "HEARD" && line.baud == 9600 && line.framing.back() == '2' &&
               line.bytes.find("@7E2@") != std::string::npos;
    }));
}

TEST(PortUnderWine, TheProbeIsAnsweredAndATimedReadEndsOnTime) {
    CComm port;
    ASSERT_TRUE(port.Open(1, 19200, 8, 0, 0, 0));
    const std::uint8_t probe[] = {'>', 'T'};
    ASSERT_TRUE(port.Write(probe, 2));
    char reply[301];
    const std::uint16_t got = port.ReadWithTimeout(reply, 300, 1500);
    const std::string text(reply, got);
    EXPECT_NE(text.find("N:"), std::string::npos) << text;
    EXPECT_NE(text.find("T8="), std::string::npos) << text;
    EXPECT_TRUE(SimLogHas([](const SimLine& line) {
        return line.kind == "REQUEST" && line.baud == 19200 && line.bytes == ">T";
    }));

    // Nothing asked, nothing comes: the read gives up after its time-out.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.ReadWithTimeout(reply, 300, 400), 0);
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
    EXPECT_GE(waited, 350);
    EXPECT_LT(waited, 3000);
    EXPECT_EQ(port.WaitForData(200), PortState::Quiet);
    EXPECT_EQ(port.Read(reinterpret_cast<std::uint8_t*>(reply), 300), 0u);
}

TEST(PortUnderWine, TheWorkerSendsRequestsAndCollectsReplies) {
    const std::size_t before = ReadSimLog().size();
    Link link;
    link.SetPort(1);
    link.SetBaudIndex(4); // 19200
    ASSERT_TRUE(link.Launch());
    ASSERT_TRUE(WaitFor([&] { return link.PortOpen(); }, 3000));
    const std::uint8_t request[] = {'>', 'T', 0};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(WaitFor([&] { return link.QueueTransmit(request, 3); }, 2000));
        ASSERT_TRUE(WaitFor(
            [&] {
                const std::string pending = link.PendingCopy();
                std::size_t replies = 0;
                for (std::size_t at = pending.find("T8="); at != std::string::npos;
                     at = pending.find("T8=", at + 1))
                    ++replies;
                return replies == static_cast<std::size_t>(i + 1);
            },
            3000))
            << link.PendingCopy();
    }
    EXPECT_TRUE(SimLogHas([](const SimLine& line) {
        return line.kind == "HEARD" && line.baud == 19200 && line.framing == "8N1";
    }));
    // The record is written a little after the bytes arrive.
    WaitFor([&] { return HeardBytes(before).size() >= 12; }, 2000);
    EXPECT_EQ(HeardBytes(before), ">T\\0>T\\0>T\\0");
    link.RequestStop();
    EXPECT_TRUE(link.WaitForWorkerEnd(3000));
    EXPECT_FALSE(link.PortOpen());
}

// Run with the simulator hanging up a few seconds after it starts and coming
// back a second later: Wine reports the hang-up to the port, the worker does
// not stop wanting the link, and it talks to the device again once it is back.
TEST(PortUnderWine, AfterAHangUpTheWorkerComesBackToTheDevice) {
    Link link;
    link.SetPort(1);
    link.SetBaudIndex(4);
    ASSERT_TRUE(link.Launch());
    ASSERT_TRUE(WaitFor([&] { return link.PortOpen(); }, 3000));
    ASSERT_TRUE(SimSays("UNPLUGGED", 15000));
    EXPECT_TRUE(WaitFor([&] { return !link.PortOpen(); }, 3000)) << "the hang-up went unseen";
    EXPECT_TRUE(link.Active());

    // Back again: a request is answered.
    const std::size_t before = ReadSimLog().size();
    ASSERT_TRUE(WaitFor([&] { return link.PortOpen(); }, 10000)) << "the port never opened again";
    link.ConsumeReceived(TakeAll);
    const std::uint8_t request[] = {'>', 'T', 0};
    ASSERT_TRUE(WaitFor([&] { return link.QueueTransmit(request, 3); }, 2000));
    EXPECT_TRUE(WaitFor([&] { return link.PendingCopy().find("T8=") != std::string::npos; }, 5000));
    WaitFor([&] { return !HeardBytes(before).empty(); }, 2000);
    EXPECT_EQ(HeardBytes(before), ">T\\0");
    link.RequestStop();
    EXPECT_TRUE(link.WaitForWorkerEnd(kLinkEndWaitMs + 1000));
}
