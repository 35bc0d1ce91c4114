// A program without a window: the simulated thermometer on a pseudo-terminal,
// the link worker reading it, and the reading pipeline handing each reading
// to a consumer of the test's own. Linked with wx's base library only.
#include "LinkTestSupport.h"
#include "link/Link.h"
#include "pipeline/ReadingPipeline.h"
#include "sim/PtyThermometer.h"

#include <gtest/gtest.h>
#include <vector>

using namespace dazod8o;

TEST(Headless, ReadingsFromTheDeviceReachAConsumerWithoutAWindow) {
    SimOptions options;
    options.amplitude = 0; // sensor n reads 21.5 + (n - 1) / 2
    SimTiming timing;
    timing.unsolicitedMs = 40;
    timing.fragments = 3; // each reply arrives in pieces
    timing.fragmentGapMs = 3;
    PtyThermometer sim(options, timing);
    ASSERT_TRUE(sim.Start());
    constexpr int kPort = 202;
    ComMapping mapping(kPort, sim.PortPath());

    struct Keeper : ReadingConsumer {
        std::vector<Reading> readings;
        std::vector<std::int64_t> rows;
        void Take(const Reading& reading, std::int64_t row) override {
            readings.push_back(reading);
            rows.push_back(row);
        }
    } keeper;
    ReadingPipeline pipeline;
    pipeline.Add(keeper);

    Link link;
    link.SetPort(kPort);
    link.SetBaudIndex(4);
    ASSERT_TRUE(link.Launch());
    const std::uint8_t request[] = {'>', 'T', 0};
    ASSERT_TRUE(WaitFor(
        [&] {
            link.QueueTransmit(request, sizeof request);
            pipeline.TakeReceived(link);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return keeper.readings.size() >= 10;
        },
        10000));
    link.RequestStop();
    EXPECT_TRUE(link.WaitForWorkerEnd(3000));

    ASSERT_GE(sim.MeasurementsSent(), keeper.readings.size());
    for (std::size_t i = 0; i < keeper.readings.size(); ++i) {
        const Reading& reading = keeper.readings[i];
        EXPECT_EQ(reading.number, static_cast<std::int64_t>(i + 1)) << "every reply, in order";
        EXPECT_EQ(reading.time.size(), 8u);
        EXPECT_GT(reading.received.unixMs, 0);
        for (int n = 0; n < 8; ++n)
            EXPECT_EQ(reading.tenths[n], 215 + 5 * n) << "reading " << i << " T" << n + 1;
        EXPECT_EQ(keeper.rows[i], -1); // no table here
    }
}
