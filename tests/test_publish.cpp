// Readings published to a real mosquitto broker, and the texts that go there.
#include "BrokerSupport.h"
#include "LinkTestSupport.h"
#include "LoggerRun.h"
#include "RecordingTestSupport.h"
#include "publish/MqttMessages.h"
#include "publish/MqttPublisher.h"
#include "sim/PtyThermometer.h"
#include "store/MeasurementFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>

using namespace dazod8o;
using namespace dazod8o::testing_support;

namespace {

const ReceiptTime kNoon{1765796417000, 60}; // 2025-12-15 12:00:17 +01:00

TEST(MqttUrl, ReadsEveryPartAndRejectsWhatIsNotAnAddress) {
    struct Case {
        const char* url;
        bool ok;
        const char* shown; // or a piece of the problem
        const char* user;
        const char* password;
    };
    const Case cases[] = {
        {"mqtt://127.0.0.1/lab", true, "mqtt://127.0.0.1:1883/lab", "", ""},
        {"mqtt://broker", true, "mqtt://broker:1883/dazod8o", "", ""},
        {"mqtt://broker:1884/", true, "mqtt://broker:1884/dazod8o", "", ""},
        {"mqtts://broker/a/b/", true, "mqtts://broker:8883/a/b", "", ""},
        {"mqtt://jan:tajne%40haslo@host:2000/x", true, "mqtt://jan@host:2000/x", "jan",
         "tajne@haslo"},
        {"mqtt://[::1]:1885/x", true, "mqtt://[::1]:1885/x", "", ""},
        {"http://host", false, "mqtt://", "", ""},
        {"mqtt://", false, "brak nazwy", "", ""},
        {"mqtt://host:0", false, "port", "", ""},
        {"mqtt://host:99999", false, "port", "", ""},
        {"mqtt://host:", false, "port", "", ""},
        {"mqtt://host/a/#", false, "przedrostek", "", ""},
        {"mqtt://host name", false, "spacj", "", ""},
        {"mqtt://:pw@host", false, "użytkownika", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        MqttTarget target;
        std::string problem;
        ASSERT_EQ(ParseMqttUrl(c.url, target, problem), c.ok);
        if (c.ok) {
            EXPECT_EQ(target.Shown(), c.shown);
            EXPECT_EQ(target.user, c.user);
            EXPECT_EQ(target.password, c.password);
        } else {
            EXPECT_NE(problem.find(c.shown), std::string::npos) << problem;
        }
    }
}

TEST(ReadingJson, CarriesTheFieldsAsSentAndNullWhereAbsent) {
    const Reading whole = ReadingOf(17, kNoon);
    EXPECT_EQ(ReadingJson(whole),
              "{\"n\": 17, \"czas\": \"12:00:17\", \"pc\": \"2025-12-15T12:00:17.000+01:00\", "
              "\"t1\": 23.7, \"t2\": 21.6, \"t3\": -0.5, \"t4\": 21.8, \"t5\": 21.9, \"t6\": 22.0, "
              "\"t7\": 22.1, \"t8\": 22.2}");

    // A time holding a quote and a byte above ASCII, and two sensors that read.
    Reading partial;
    ConsumeMeasurementReplies("N:0005 Time:1\"2\xB0 T1=+1.5C T2=??? T3= T4=x T5=x T6=x T7=- T8=-3C",
                              [&](const MeasurementReply& r) { partial = MakeReading(r, kNoon); });
    EXPECT_EQ(ReadingJson(partial),
              "{\"n\": 5, \"czas\": \"1\\\"2\xC2\xB0\", \"pc\": \"2025-12-15T12:00:17.000+01:00\", "
              "\"t1\": 1.5, \"t2\": null, \"t3\": null, \"t4\": null, \"t5\": null, \"t6\": null, "
              "\"t7\": null, \"t8\": -3.0}");
}

TEST(HomeAssistant, EightTemperaturesOfOneDevice) {
    MqttTarget target;
    std::string problem;
    ASSERT_TRUE(ParseMqttUrl("mqtt://h/lab", target, problem));
    const std::vector<MqttMessage> config = HomeAssistantDiscovery(target, "ttyUSB0");
    ASSERT_EQ(config.size(), 8u);
    EXPECT_EQ(config[2].topic, "homeassistant/sensor/dazod8o_ttyUSB0/t3/config");
    for (const char* piece :
         {"\"state_topic\": \"lab/ttyUSB0/pomiar\"", "value_json.t3",
          "\"device_class\": \"temperature\"",
          "\"unit_of_measurement\": \"\xC2\xB0"
          "C\"",
          "\"availability_topic\": \"lab/ttyUSB0/stan\"", "\"identifiers\": [\"dazod8o_ttyUSB0\"]"})
        EXPECT_NE(config[2].payload.find(piece), std::string::npos) << piece;
}

MqttPublisher::Options OptionsFor(const std::string& url, const std::string& device = "COM1") {
    MqttPublisher::Options options;
    std::string problem;
    EXPECT_TRUE(ParseMqttUrl(url, options.target, problem)) << problem;
    options.device = device;
    return options;
}

std::vector<std::int64_t> NumbersIn(const std::vector<std::string>& payloads) {
    std::vector<std::int64_t> numbers;
    for (const std::string& p : payloads)
        numbers.push_back(std::stoll(p.substr(p.find("\"n\": ") + 5)));
    return numbers;
}

std::vector<std::int64_t> OneTo(int count) {
    std::vector<std::int64_t> numbers;
    for (int n = 1; n <= count; ++n)
        numbers.push_back(n);
    return numbers;
}

TEST(MqttPublisher, EveryReadingOnceInOrderWithStateAndDiscovery) {
    Broker broker;
    ASSERT_TRUE(broker.Start());
    Subscriber subscriber(broker.Port());
    ASSERT_TRUE(subscriber.WaitSubscribed());
    MqttPublisher::Options options = OptionsFor(broker.Url(), "ttyUSB0");
    options.homeAssistant = true;
    auto publisher = std::make_unique<MqttPublisher>(options);
    constexpr int kCount = 2000;
    for (int n = 1; n <= kCount; ++n)
        publisher->Take(ReadingOf(n, kNoon), n - 1);
    ASSERT_TRUE(subscriber.WaitFor(
        [](const auto& m) { return CountOn(m, "lab/ttyUSB0/pomiar") >= kCount; }, 20000));
    EXPECT_EQ(NumbersIn(subscriber.On("lab/ttyUSB0/pomiar")), OneTo(kCount));
    EXPECT_EQ(subscriber.On("lab/ttyUSB0/pomiar")[16], ReadingJson(ReadingOf(17, kNoon)));
    EXPECT_EQ(subscriber.On("homeassistant/sensor/dazod8o_ttyUSB0/t8/config").size(), 1u);

    EXPECT_EQ(publisher->Finish(std::chrono::seconds(2)), 0u);
    ASSERT_TRUE(subscriber.WaitFor(
        [](const auto& m) { return CountOn(m, "lab/ttyUSB0/stan") >= 2; }, 5000));
    EXPECT_EQ(subscriber.On("lab/ttyUSB0/stan"), (std::vector<std::string>{"online", "offline"}));
}

TEST(MqttPublisher, BrokerAwayForAWhileLosesNothing) {
    Broker broker;
    ASSERT_TRUE(broker.Start());
    Subscriber subscriber(broker.Port());
    ASSERT_TRUE(subscriber.WaitSubscribed());
    std::atomic<int> reconnecting{0};
    MqttPublisher::Options options = OptionsFor(broker.Url());
    options.statusChanged = [&](const PublisherStatus& s) {
        reconnecting += s.link == PublisherStatus::Link::Reconnecting;
    };
    MqttPublisher publisher(options);
    int n = 0;
    const auto feed = [&](int count) {
        for (int i = 0; i < count; ++i) {
            ++n;
            publisher.Take(ReadingOf(n, kNoon), n - 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    feed(200);
    broker.Stop(); // mid-stream
    const auto before = std::chrono::steady_clock::now();
    feed(300);
    // Taking readings never waited for the absent broker.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
    EXPECT_GE(reconnecting.load(), 1);
    EXPECT_GT(publisher.Status().waiting, 0u);
    ASSERT_TRUE(broker.Start());
    feed(100);
    ASSERT_TRUE(subscriber.WaitFor(
        [&](const auto& m) { return CountOn(m, "lab/COM1/pomiar") >= 600; }, 30000))
        << subscriber.On("lab/COM1/pomiar").size();
    // At least once: the one in flight when the broker went may come twice.
    std::vector<std::int64_t> numbers = NumbersIn(subscriber.On("lab/COM1/pomiar"));
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    EXPECT_EQ(numbers, OneTo(600));
    EXPECT_EQ(publisher.Status().link, PublisherStatus::Link::Connected);
}

TEST(MqttPublisher, FullQueueDropsTheOldestAndCountsThem) {
    MqttPublisher::Options options =
        OptionsFor("mqtt://127.0.0.1:" + std::to_string(FreeTcpPort()) + "/lab");
    options.capacity = 50;
    std::atomic<std::uint64_t> reportedDrops{0};
    options.statusChanged = [&](const PublisherStatus& s) { reportedDrops = s.dropped; };
    MqttPublisher publisher(options);
    for (int n = 1; n <= 80; ++n)
        publisher.Take(ReadingOf(n, kNoon), n - 1);
    const PublisherStatus status = publisher.Status();
    EXPECT_EQ(status.waiting, 50u);
    EXPECT_EQ(status.dropped, 30u);
    EXPECT_EQ(reportedDrops.load(), 1u); // said at the first drop
    EXPECT_NE(PublisherStatusText(status, options.target).find("pominięto"), std::string::npos);
    EXPECT_EQ(publisher.Finish(std::chrono::milliseconds(100)), 50u);
}

TEST(MqttPublisher, WrongHostIsSaidClearlyAndTakingGoesOn) {
    std::mutex mutex;
    std::string said;
    MqttPublisher::Options options = OptionsFor("mqtt://no-such-broker.invalid/lab");
    options.statusChanged = [&](const PublisherStatus& s) {
        std::lock_guard<std::mutex> lock(mutex);
        said = PublisherStatusText(s, options.target);
    };
    const auto start = std::chrono::steady_clock::now();
    MqttPublisher publisher(options);
    for (int n = 1; n <= 1000; ++n)
        publisher.Take(ReadingOf(n, kNoon), n - 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(WaitFor(
        [&] {
            std::lock_guard<std::mutex> lock(mutex);
            return !said.empty();
        },
        10000));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_NE(said.find("no-such-broker.invalid"), std::string::npos) << said;
    EXPECT_NE(said.find("ponawiam"), std::string::npos) << said;
    EXPECT_EQ(publisher.Status().waiting, 1000u);
}

struct LoggerAndSim {
    std::filesystem::path folder;
    PtyThermometer sim;
    LoggerAndSim() : sim(SimOptions{}, Fast()) {
        char name[] = "/tmp/dazod8o-mqtt-XXXXXX";
        folder = mkdtemp(name);
        EXPECT_TRUE(sim.Start((folder / "ttyUSB7").string()));
    }
    ~LoggerAndSim() {
        sim.Stop();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    static SimTiming Fast() {
        SimTiming timing;
        timing.unsolicitedMs = 100;
        timing.garbageMs = 230;
        return timing;
    }
    std::string Port() const { return (folder / "ttyUSB7").string(); }
};

// The CSV row's fields as the JSON must carry them.
std::string JsonPiecesOf(const std::string& csvLine) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t comma; (comma = csvLine.find(',', start)) != std::string::npos;
         start = comma + 1)
        fields.push_back(csvLine.substr(start, comma - start));
    std::string json =
        "{\"n\": " + std::to_string(std::stoll(fields[0])) + ", \"czas\": \"" + fields[1] + "\"";
    std::string temperatures;
    for (int n = 1; n <= 8; ++n)
        temperatures +=
            ", \"t" + std::to_string(n) + "\": " + (fields[1 + n].empty() ? "null" : fields[1 + n]);
    return json + "|" + temperatures + "}";
}

TEST(LoggerPublishing, EveryReadingOfTheSimulatorOnceInOrder) {
    Broker broker;
    ASSERT_TRUE(broker.Start());
    Subscriber subscriber(broker.Port());
    ASSERT_TRUE(subscriber.WaitSubscribed());
    LoggerAndSim run;
    const std::filesystem::path file = run.folder / "pomiary.csv";
    LoggerRun logger(
        {"--port", run.Port(), "--plik", file.string(), "--mqtt", broker.Url(), "--ha"},
        run.folder);
    ASSERT_TRUE(subscriber.WaitFor(
        [](const auto& m) { return CountOn(m, "lab/ttyUSB7/pomiar") >= 20; }, 20000))
        << logger.Err();
    logger.Signal(SIGTERM);
    EXPECT_EQ(logger.Wait(2000), 0) << logger.Err();

    std::vector<std::string> rows;
    std::istringstream csv(ReadAll(file));
    std::string line;
    std::getline(csv, line); // the header
    while (std::getline(csv, line))
        rows.push_back(line);
    ASSERT_TRUE(subscriber.WaitFor(
        [&](const auto& m) { return CountOn(m, "lab/ttyUSB7/pomiar") >= rows.size(); }, 5000));
    const std::vector<std::string> published = subscriber.On("lab/ttyUSB7/pomiar");
    ASSERT_EQ(published.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string pieces = JsonPiecesOf(rows[i]);
        const std::string head = pieces.substr(0, pieces.find('|'));
        const std::string tail = pieces.substr(pieces.find('|') + 1);
        EXPECT_EQ(published[i].substr(0, head.size()), head) << i;
        EXPECT_EQ(published[i].substr(published[i].size() - tail.size()), tail) << i;
    }
    EXPECT_EQ(subscriber.On("lab/ttyUSB7/stan"), (std::vector<std::string>{"online", "offline"}));
    EXPECT_EQ(subscriber.On("homeassistant/sensor/dazod8o_ttyUSB7/t1/config").size(), 1u);
}

TEST(LoggerPublishing, TheBrokerSaysOfflineWhenTheLoggerIsKilled) {
    Broker broker;
    ASSERT_TRUE(broker.Start());
    Subscriber subscriber(broker.Port(), "lab/ttyUSB7/stan");
    ASSERT_TRUE(subscriber.WaitSubscribed());
    LoggerAndSim run;
    LoggerRun logger({"--port", run.Port(), "--mqtt", broker.Url(), "--cicho"}, run.folder);
    ASSERT_TRUE(subscriber.WaitFor([](const auto& m) { return m.size() >= 1; }, 15000))
        << logger.Err();
    logger.Signal(SIGKILL);
    EXPECT_EQ(logger.Wait(2000), -2);
    ASSERT_TRUE(subscriber.WaitFor([](const auto& m) { return m.size() >= 2; }, 5000));
    EXPECT_EQ(subscriber.On("lab/ttyUSB7/stan"), (std::vector<std::string>{"online", "offline"}));
}

TEST(LoggerPublishing, AWrongBrokerIsSaidAndMeasuringGoesOn) {
    LoggerAndSim run;
    const std::filesystem::path file = run.folder / "pomiary.txt";
    LoggerRun logger({"--port", run.Port(), "--plik", file.string(), "--mqtt",
                      "mqtt://127.0.0.1:" + std::to_string(FreeTcpPort()) + "/lab"},
                     run.folder);
    ASSERT_TRUE(logger.WaitForLines(20, 15000)) << logger.Err();
    // Said while it runs, not only at the end.
    EXPECT_TRUE(WaitFor([&] { return logger.Err().find("ponawiam") != std::string::npos; }, 6000))
        << logger.Err();
    EXPECT_NE(logger.Err().find("nie można połączyć się z 127.0.0.1"), std::string::npos)
        << logger.Err();
    logger.Signal(SIGTERM);
    EXPECT_EQ(logger.Wait(2000), 0);
    EXPECT_NE(logger.Err().find("MQTT: nie wysłano"), std::string::npos) << logger.Err();
    EXPECT_GE(ParseMeasurementFileText(ReadAll(file)).count, 20);
}

} // namespace
