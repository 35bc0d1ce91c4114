// Publishing's figures: readings per second from received bytes through the
// pipeline to a broker's acknowledgement, and what a reading waiting in the
// queue costs in memory while the broker is away.
//   mqtt_bench [READINGS]   (default 100000; starts its own mosquitto on 127.0.0.1)
#include "pipeline/ReadingPipeline.h"
#include "publish/MqttPublisher.h"
#include "tests/BrokerSupport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <string>
#include <thread>

using namespace dazod8o;
using testing_support::FreeTcpPort;
using Clock = std::chrono::steady_clock;

namespace {

// The text depends on n alone, so each run sends the same bytes: n = 3725 gives N:3725, time
// 12:02:05 and T1=+21.5C (20 + 3725 % 7 = 21, 3725 % 10 = 5).
std::string Replies(int count) {
    std::string text;
    char reply[200];
    for (int n = 1; n <= count; ++n) {
        // The number wraps after 9999 and the time after an hour, which keeps both fields at a
        // fixed width for long runs.
        std::snprintf(reply, sizeof reply,
                      "N:%04d Time:12:%02d:%02d T1=+%d.%dC T2=+21.6C T3=-0.5C T4=+21.8C T5=+21.9C "
                      "T6=+22.0C T7=+22.1C T8=+22.2C\r\n",
                      n % 10000, n / 60 % 60, n % 60, 20 + n % 7, n % 10);
        text += reply;
    }
    return text;
}

// Cuts after the first line end, since the parser takes complete replies; with empty text the cut
// is empty too and a default Reading comes back.
Reading ReadingOfFirst(const std::string& replies) {
    Reading first;
    ConsumeMeasurementReplies(
        replies.substr(0, replies.find('\n') + 1),
        [&](const MeasurementReply& r) { first = MakeReading(r, ReceiptNow()); });
    return first;
}

// Bytes glibc's malloc has handed out and not got back; the difference of two calls is net growth.
std::size_t HeapInUse() {
    return mallinfo2().uordblks;
}

// Every reading of `replies` through a pipeline whose one consumer publishes.
void Throughput(const std::string& replies, int count, int port) {
    MqttPublisher::Options options;
    std::string problem;
    ParseMqttUrl("mqtt://127.0.0.1:" + std::to_string(port) + "/bench", options.target, problem);
    options.device = "COM1";
    // Room for the whole run, so the queue can hold it even while no acknowledgement has come.
    options.capacity = static_cast<std::size_t>(count);
    MqttPublisher publisher(options);
    // Waits up to 500 x 10 ms = 5 s for the connection, which keeps connecting out of the measured
    // time.
    for (int i = 0; i < 500 && publisher.Status().link != PublisherStatus::Link::Connected; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ReadingPipeline pipeline;
    pipeline.Add(publisher);
    const auto start = Clock::now();
    std::string_view pending(replies);
    while (!pending.empty()) {
        // A 64 KB piece mostly ends inside a reply. TakeBytes tells how much it used, and the
        // unused tail goes to the front of the next piece. If nothing was used, the rest is
        // dropped so that the loop ends.
        const std::size_t done = pipeline.TakeBytes(pending.substr(0, 64 * 1024));
        pending.remove_prefix(done > 0 ? done : pending.size());
    }
    const double taken = std::chrono::duration<double>(Clock::now() - start).count();
    // Polled every 2 ms, so the second figure is no finer than that; it counts from the same start
    // and includes the handing over.
    while (publisher.Status().sent < static_cast<std::uint64_t>(count))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const double acknowledged = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("pipeline, %d readings: handed to the publisher in %.3f s (%.0f readings/s)\n",
                count, taken, count / taken);
    std::printf("  ... all acknowledged by the broker (QoS 1) after %.2f s: %.0f readings/s\n",
                acknowledged, count / acknowledged);
}

// The broker away: how much the queue grows per reading waiting in it.
void QueueMemory(const std::string& replies, int count) {
    MqttPublisher::Options options;
    std::string problem;
    ParseMqttUrl("mqtt://127.0.0.1:" + std::to_string(FreeTcpPort()) + "/bench", options.target,
                 problem);
    options.device = "COM1";
    options.capacity = static_cast<std::size_t>(count);
    MqttPublisher publisher(options);
    ReadingPipeline pipeline;
    pipeline.Add(publisher);
    // Taken once publisher and pipeline exist, so their fixed cost stays out of the growth.
    const std::size_t before = HeapInUse();
    std::string_view pending(replies);
    while (!pending.empty()) {
        const std::size_t done = pipeline.TakeBytes(pending.substr(0, 64 * 1024));
        pending.remove_prefix(done > 0 ? done : pending.size());
    }
    const std::size_t after = HeapInUse();
    // The growth is divided by count, not by the waiting figure: 50,000,000 bytes over 100,000
    // readings print as 47.7 MB and 500 bytes each.
    std::printf("broker away, %zu readings queued: %.1f MB, %.0f bytes per reading "
                "(its JSON: %zu bytes)\n",
                publisher.Status().waiting, (after - before) / 1048576.0,
                static_cast<double>(after - before) / static_cast<double>(count),
                ReadingJson(ReadingOfFirst(replies)).size());
    publisher.Finish(std::chrono::milliseconds(0));
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const std::string replies = Replies(count);
    testing_support::Broker broker(false);
    if (!broker.Start()) {
        std::fprintf(stderr, "mosquitto did not start\n");
        return 1;
    }
    // Needs the running broker; it is stopped before QueueMemory, which measures the same replies
    // with nobody to take them.
    Throughput(replies, count, broker.Port());
    broker.Stop();
    QueueMemory(replies, count);
    return 0;
}
