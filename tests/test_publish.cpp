// Readings published to a real mosquitto broker, and the texts that go there.
#include "BrokerSupport.h"
#include "LinkTestSupport.h"
#include "LoggerRun.h"
#include "MailServers.h"
#include "RecordingTestSupport.h"
#include "publish/MqttMessages.h"
#include "publish/MqttPublisher.h"
#include "sim/PtyThermometer.h"
#include "store/MeasurementFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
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

TEST(MqttUrl, APasswordIsNeverShown) {
    struct Case {
        const char* typed;
        const char* forMessages;
        const char* withoutPassword;
    };
    const Case cases[] = {
        {"mqtt://jan:tajne@host/lab", "mqtt://jan:***@host/lab", "mqtt://jan@host/lab"},
        {"mqtts://jan:ta%40jne@[::1]:8884/x", "mqtts://jan:***@[::1]:8884/x",
         "mqtts://jan@[::1]:8884/x"},
        // Addresses that do not read: hidden all the same.
        {"mqtt://jan:tajne@host:99999/lab", "mqtt://jan:***@host:99999/lab",
         "mqtt://jan@host:99999/lab"},
        {"mqtt://jan:ta/jne@host", "mqtt://jan:***@host", "mqtt://jan@host"},
        {"http://jan:tajne@host", "http://jan:***@host", "http://jan@host"},
        {"jan:tajne@host", "jan:***@host", "jan@host"},
        // No password: as typed.
        {"mqtt://jan@host/lab", "mqtt://jan@host/lab", "mqtt://jan@host/lab"},
        {"mqtt://host:1883/a@b", "mqtt://host:1883/a@b", "mqtt://host:1883/a@b"},
        {"broker.lan:1883", "broker.lan:1883", "broker.lan:1883"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(UrlForMessages(c.typed), c.forMessages);
        EXPECT_EQ(UrlWithoutPassword(c.typed), c.withoutPassword);
    }
}

TEST(MqttTopics, WhatMqttWouldRefuseIsRefusedWithTheReason) {
    const std::size_t room = kMaxTopicBytes - std::string("/ttyUSB0/pomiar").size();
    struct Case {
        std::string prefix;
        const char* problem; // empty: publishable
    };
    const Case cases[] = {
        {std::string(room, 'p'), ""},
        {"zamrażarka/półka", ""},
        {std::string(room + 1, 'p'), "temat <przedrostek>/ttyUSB0/pomiar ma 65536 bajtów"},
        {std::string(70000, 'p'), "przedrostek tematów jest za długi: 70000 bajtów"},
        {"lab\xC3\x28", "UTF-8"},
        {"lab\x7F", "UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix.substr(0, 20) + "... " + std::to_string(c.prefix.size()));
        MqttTarget target;
        std::string problem;
        if (ParseMqttUrl("mqtt://h/" + c.prefix, target, problem))
            problem = PublishTopicsProblem(target, "ttyUSB0");
        if (*c.problem == '\0') {
            EXPECT_EQ(problem, "");
            continue;
        }
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem.substr(0, 300);
        EXPECT_LT(problem.size(), 300u); // the prefix named, not repeated
    }
    // A publisher given such a topic says so at once: never a reading gone
    // without a word.
    MqttPublisher::Options options;
    std::string problem;
    ASSERT_TRUE(
        ParseMqttUrl("mqtt://127.0.0.1/" + std::string(room + 1, 'p'), options.target, problem));
    options.device = "ttyUSB0";
    std::string said;
    options.statusChanged = [&](const PublisherStatus& s) {
        said = PublisherStatusText(s, options.target);
    };
    MqttPublisher publisher(options);
    publisher.Take(ReadingOf(1, kNoon), 0);
    EXPECT_EQ(publisher.Status().link, PublisherStatus::Link::Stopped);
    EXPECT_NE(said.find("zatrzymano (temat <przedrostek>/ttyUSB0/pomiar ma 65536 bajtów"),
              std::string::npos)
        << said.substr(0, 300);
    EXPECT_EQ(publisher.Finish(std::chrono::milliseconds(100)), 1u);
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
    for (const char* piece : {"\"state_topic\": \"lab/ttyUSB0/pomiar\"", "value_json.t3",
                              "\"device_class\": \"temperature\"",
                              "\"unit_of_measurement\": \"\xC2\xB0"
                              "C\"",
                              "\"availability\": [{\"topic\": \"lab/ttyUSB0/stan\"",
                              "\"identifiers\": [\"dazod8o_ttyUSB0\"]"})
        EXPECT_NE(config[2].payload.find(piece), std::string::npos) << piece;
}

// What Home Assistant is told of each sensor: its name (the sensor's own when
// it has one), an id of the device's name and the sensor's number only, the
// device by its name, availability and how long a value lasts.
TEST(HomeAssistant, DiscoveryFieldsFollowTheDeviceAndTheSensorsNames) {
    MqttTarget target;
    std::string problem;
    ASSERT_TRUE(ParseMqttUrl("mqtt://h/lab", target, problem));
    SensorNames named;
    ASSERT_TRUE(named.Set(0, "zamrażarka", problem));
    ASSERT_TRUE(named.Set(2, "komora \"B\"", problem));
    const std::string availability =
        "\"availability\": [{\"topic\": \"lab/%/stan\", \"payload_available\": \"online\", "
        "\"payload_not_available\": \"offline\"}]";
    struct Case {
        const char* device;
        SensorNames names;
        std::chrono::seconds interval;
        int sensor; // 1…8
        const char* name;
        const char* uniqueId;
        const char* deviceEntry;
        int expireAfter;
    };
    const Case cases[] = {
        {"COM1",
         {},
         std::chrono::seconds(0),
         1,
         "\"Czujnik 1\"",
         "dazod8o_COM1_t1",
         "{\"identifiers\": [\"dazod8o_COM1\"], \"name\": \"COM1\"",
         180},
        {"zamrażarka",
         {},
         std::chrono::seconds(10),
         8,
         "\"Czujnik 8\"",
         "dazod8o_zamrazarka_t8",
         "{\"identifiers\": [\"dazod8o_zamrazarka\"], \"name\": \"zamrażarka\"",
         60},
        {"Küche Łódź",
         {},
         std::chrono::seconds(0),
         2,
         "\"Czujnik 2\"",
         "dazod8o_K_che_Lodz_t2",
         "{\"identifiers\": [\"dazod8o_K_che_Lodz\"], \"name\": \"Küche Łódź\"",
         180},
        {"COM1", named, std::chrono::seconds(0), 1, "\"zamrażarka\"", "dazod8o_COM1_t1",
         "{\"identifiers\": [\"dazod8o_COM1\"], \"name\": \"COM1\"", 180},
        {"COM1", named, std::chrono::seconds(600), 3, "\"komora \\\"B\\\"\"", "dazod8o_COM1_t3",
         "{\"identifiers\": [\"dazod8o_COM1\"], \"name\": \"COM1\"", 1800},
        {"COM1", named, std::chrono::seconds(25), 2, "\"Czujnik 2\"", "dazod8o_COM1_t2",
         "{\"identifiers\": [\"dazod8o_COM1\"], \"name\": \"COM1\"", 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " t" + std::to_string(c.sensor) + " " + c.name);
        const std::vector<MqttMessage> config =
            HomeAssistantDiscovery(target, c.device, c.names, ExpireAfter(c.interval));
        ASSERT_EQ(config.size(), 8u);
        const std::string& payload = config[static_cast<std::size_t>(c.sensor - 1)].payload;
        EXPECT_EQ(payload.find(std::string("{\"name\": ") + c.name + ", "), 0u) << payload;
        EXPECT_NE(payload.find(std::string("\"unique_id\": \"") + c.uniqueId + "\""),
                  std::string::npos)
            << payload;
        EXPECT_NE(payload.find(std::string("\"device\": ") + c.deviceEntry), std::string::npos)
            << payload;
        std::string available = availability;
        available.replace(available.find('%'), 1, c.device);
        EXPECT_NE(payload.find(available), std::string::npos) << payload;
        EXPECT_NE(payload.find("\"expire_after\": " + std::to_string(c.expireAfter) + ","),
                  std::string::npos)
            << payload;
        // Home Assistant takes one of the two, never both.
        EXPECT_EQ(payload.find("availability_topic"), std::string::npos) << payload;
    }
}

TEST(MqttTopics, ADeviceNameIsOneTopicLevelOrItIsRefused) {
    const struct {
        std::string name;
        const char* said; // empty: taken
    } cases[] = {
        {"COM1", ""},
        {"zamrażarka 2", ""},
        {"D8O-0042", ""},
        {std::string(kMaxDeviceNameBytes, 'a'), ""},
        {"", "jest pusta"},
        {std::string(kMaxDeviceNameBytes + 1, 'a'), "najwyżej 64"},
        {"lab/1", "znaków /, + ani #"},
        {"a+", "znaków /, + ani #"},
        {"#", "znaków /, + ani #"},
        {"a\tb", "bez znaków sterujących"},
        {"\xB3\xF3", "UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string problem = DeviceNameProblem(c.name);
        if (*c.said == '\0') {
            EXPECT_EQ(problem, "");
            EXPECT_EQ(TopicLevel(c.name), c.name);
        } else {
            EXPECT_NE(problem.find(c.said), std::string::npos) << problem;
        }
    }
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

// Where two sequences of numbers part, with a few on either side.
std::string Around(const std::vector<std::int64_t>& got, const std::vector<std::int64_t>& want) {
    std::size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at])
        ++at;
    std::string text = "they part at index " + std::to_string(at) + ": got";
    for (std::size_t i = at < 5 ? 0 : at - 5; i < std::min(got.size(), at + 10); ++i)
        text += " " + std::to_string(got[i]);
    return text + " (" + std::to_string(got.size()) + " in all)";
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

// "stan" says whether the device is there: "offline" once when its port
// goes (however often that is said), "online" once with the next reading.
TEST(MqttPublisher, TheStateFollowsThePortAndTheReadings) {
    Broker broker;
    ASSERT_TRUE(broker.Start());
    Subscriber subscriber(broker.Port());
    ASSERT_TRUE(subscriber.WaitSubscribed());
    auto publisher = std::make_unique<MqttPublisher>(OptionsFor(broker.Url(), "zamrażarka"));
    const std::string state = "lab/zamrażarka/stan", readings = "lab/zamrażarka/pomiar";
    publisher->Take(ReadingOf(1, kNoon), 0);
    ASSERT_TRUE(
        subscriber.WaitFor([&](const auto& m) { return CountOn(m, readings) >= 1; }, 10000));
    publisher->LinkLost(ReceiptTime{});
    publisher->LinkLost(ReceiptTime{});
    ASSERT_TRUE(subscriber.WaitFor([&](const auto& m) { return CountOn(m, state) >= 2; }, 5000));
    publisher->Silent();
    publisher->Take(ReadingOf(2, kNoon), 1);
    publisher->Take(ReadingOf(3, kNoon), 2);
    ASSERT_TRUE(subscriber.WaitFor([&](const auto& m) { return CountOn(m, readings) >= 3; }, 5000));
    ASSERT_TRUE(subscriber.WaitFor([&](const auto& m) { return CountOn(m, state) >= 3; }, 5000));
    publisher->Silent();
    ASSERT_TRUE(subscriber.WaitFor([&](const auto& m) { return CountOn(m, state) >= 4; }, 5000));
    EXPECT_EQ(publisher->Finish(std::chrono::seconds(2)), 0u);
    // Said already: not said again at the end.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(subscriber.On(state),
              (std::vector<std::string>{"online", "offline", "online", "offline"}));
    EXPECT_EQ(NumbersIn(subscriber.On(readings)), OneTo(3));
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
    // At least once: what was in flight when the broker went (on either side
    // of it) comes again after the restart. So the wait is for 600 different
    // readings, not 600 messages, and each is taken where it first came.
    const auto firstComings = [](const std::vector<std::string>& payloads) {
        std::vector<std::int64_t> firsts;
        std::set<std::int64_t> seen;
        for (std::int64_t n : NumbersIn(payloads))
            if (seen.insert(n).second)
                firsts.push_back(n);
        return firsts;
    };
    ASSERT_TRUE(subscriber.WaitFor(
        [&](const std::vector<ReceivedMessage>& all) {
            std::vector<std::string> payloads;
            for (const ReceivedMessage& m : all)
                if (m.topic == "lab/COM1/pomiar")
                    payloads.push_back(m.payload);
            return firstComings(payloads).size() >= 600;
        },
        30000))
        << subscriber.On("lab/COM1/pomiar").size();
    const std::vector<std::string> payloads = subscriber.On("lab/COM1/pomiar");
    const std::vector<std::int64_t> firsts = firstComings(payloads);
    EXPECT_EQ(firsts, OneTo(600)) << Around(firsts, OneTo(600));
    // Again only what can have been in flight: never more than the window.
    EXPECT_LE(payloads.size() - firsts.size(), 100u);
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
    // The last word reaches the subscriber a moment after the logger ends.
    subscriber.WaitFor([](const auto& m) { return CountOn(m, "lab/ttyUSB7/stan") >= 2; }, 5000);
    EXPECT_EQ(subscriber.On("lab/ttyUSB7/stan"), (std::vector<std::string>{"online", "offline"}));
    EXPECT_EQ(subscriber.On("homeassistant/sensor/dazod8o_ttyUSB7/t1/config").size(), 1u);
}

TEST(LoggerPublishing, TheBrokerSaysOfflineWhenTheLoggerIsKilled) {
    Broker broker;
    ASSERT_TRUE(broker.Start());
    Subscriber subscriber(broker.Port(), "lab/ttyUSB7/stan");
    ASSERT_TRUE(subscriber.WaitSubscribed());
    LoggerAndSim run;
    // --czekaj: a probe's answer lost in the fixture's noise on a busy machine
    // is asked again, as a service's is.
    LoggerRun logger({"--port", run.Port(), "--mqtt", broker.Url(), "--cicho", "--czekaj"},
                     run.folder);
    ASSERT_TRUE(subscriber.WaitFor([](const auto& m) { return m.size() >= 1; }, 15000))
        << logger.Err();
    logger.Signal(SIGKILL);
    EXPECT_EQ(logger.Wait(2000), -2);
    ASSERT_TRUE(subscriber.WaitFor([](const auto& m) { return m.size() >= 2; }, 5000));
    EXPECT_EQ(subscriber.On("lab/ttyUSB7/stan"), (std::vector<std::string>{"online", "offline"}));
}

TEST(LoggerPublishing, APasswordIsNeverOnTheCommandLineNorSaid) {
    const BrokerUser user{"jan", "Tajne-Haslo-7"};
    Broker broker(false, user);
    ASSERT_TRUE(broker.Start());
    Subscriber subscriber(broker.Port(), "#", user);
    ASSERT_TRUE(subscriber.WaitSubscribed());
    struct Case {
        const char* from;
        std::string inFile, inVariable, inAddress;
        const char* said; // the broker's answer, when it refuses
    };
    const Case cases[] = {
        {"file", "Tajne-Haslo-7\n", "", "", nullptr},
        {"variable", "", "Tajne-Haslo-7", "", nullptr},
        {"address", "", "", "Tajne-Haslo-7", nullptr},
        {"wrong", "Zle-Haslo-8\r\n", "", "", "brak uprawnień do połączenia z brokerem"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        LoggerAndSim run;
        const std::string prefix = "lab" + std::to_string(++n);
        const std::string address = "mqtt://jan" + (c.inAddress.empty() ? "" : ":" + c.inAddress) +
                                    "@127.0.0.1:" + std::to_string(broker.Port()) + "/" + prefix;
        std::vector<std::string> arguments{"--port", run.Port(), "--mqtt", address, "--czekaj"};
        if (!c.inFile.empty()) {
            WriteAll(run.folder / "haslo", c.inFile);
            arguments.insert(arguments.end(), {"--haslo-plik", (run.folder / "haslo").string()});
        }
        std::vector<std::pair<std::string, std::string>> environment;
        if (!c.inVariable.empty())
            environment.emplace_back("DAZOD8O_MQTT_HASLO", c.inVariable);
        LoggerRun logger(arguments, run.folder, environment);
        const std::string topic = prefix + "/ttyUSB7/pomiar";
        if (!c.said)
            ASSERT_TRUE(
                subscriber.WaitFor([&](const auto& m) { return CountOn(m, topic) >= 3; }, 20000))
                << logger.Err();
        else
            EXPECT_TRUE(
                WaitFor([&] { return logger.Err().find(c.said) != std::string::npos; }, 10000))
                << logger.Err();
        // What every user of the computer sees of it.
        const std::string commandLine = logger.CommandLine();
        EXPECT_NE(commandLine.find("--mqtt mqtt://jan"), std::string::npos) << commandLine;
        logger.Signal(SIGTERM);
        EXPECT_EQ(logger.Wait(2000), 0) << logger.Err();
        for (const std::string& seen : {commandLine, logger.Err(), logger.Out()})
            for (const char* password : {"Tajne-Haslo-7", "Zle-Haslo-8"})
                EXPECT_EQ(seen.find(password), std::string::npos) << seen;
        // Said once, only when the password was typed where all can see it.
        const std::string warning = "widzą inni użytkownicy";
        const std::string err = logger.Err();
        EXPECT_EQ(err.find(warning) != std::string::npos, !c.inAddress.empty()) << err;
        EXPECT_EQ(err.find(warning), err.rfind(warning));
    }
}

TEST(LoggerPublishing, ATopicPrefixTooLongIsRefusedAtStart) {
    Broker broker;
    ASSERT_TRUE(broker.Start());
    Subscriber subscriber(broker.Port());
    ASSERT_TRUE(subscriber.WaitSubscribed());
    // "<prefix>/ttyUSB7/pomiar" at MQTT's limit, and a byte over it.
    const std::size_t room = kMaxTopicBytes - std::string("/ttyUSB7/pomiar").size();
    for (const std::size_t length : {room, room + 1}) {
        SCOPED_TRACE(length);
        LoggerAndSim run;
        const std::string prefix(length, 'p');
        LoggerRun logger({"--port", run.Port(), "--cicho", "--mqtt",
                          "mqtt://127.0.0.1:" + std::to_string(broker.Port()) + "/" + prefix},
                         run.folder);
        if (length > room) {
            EXPECT_EQ(logger.Wait(5000), 2);
            EXPECT_NE(logger.Err().find("opcja --mqtt: temat <przedrostek>/ttyUSB7/pomiar ma "
                                        "65536 bajtów, a MQTT dopuszcza najwyżej 65535"),
                      std::string::npos)
                << logger.Err().substr(0, 500);
            continue;
        }
        const std::string topic = prefix + "/ttyUSB7/pomiar";
        EXPECT_TRUE(
            subscriber.WaitFor([&](const auto& m) { return CountOn(m, topic) >= 5; }, 20000))
            << logger.Err().substr(0, 500);
        logger.Signal(SIGTERM);
        EXPECT_EQ(logger.Wait(2000), 0);
        EXPECT_EQ(logger.Err().find("odrzuciła"), std::string::npos);
    }
}

TEST(LoggerPublishing, StopsAtOnceWhateverTheBrokerDoes) {
    for (const bool unanswered : {false, true}) {
        SCOPED_TRACE(unanswered ? "an address that never answers" : "TLS never spoken");
        SilentServer server(unanswered);
        LoggerAndSim run;
        LoggerRun logger({"--port", run.Port(), "--mqtt", server.Url(true)}, run.folder);
        ASSERT_TRUE(logger.WaitForLines(10, 15000)) << logger.Err();
        // Well into the connection's wait: said missing, still waiting.
        EXPECT_TRUE(
            WaitFor([&] { return logger.Err().find("nie odpowiada") != std::string::npos; }, 8000))
            << logger.Err();
        const auto stop = std::chrono::steady_clock::now();
        logger.Signal(SIGTERM);
        // Under 2 s by design; 5 s here catches the 25 s it once took.
        EXPECT_EQ(logger.Wait(5000), 0) << logger.Err();
        EXPECT_LT(std::chrono::steady_clock::now() - stop, std::chrono::seconds(5));
        EXPECT_NE(logger.Err().find("MQTT: nie wysłano"), std::string::npos) << logger.Err();
    }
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

// The port gone, "stan" says "offline"; back, "online" with the readings:
// each once, and the readings keep going under the device's name.
TEST(LoggerPublishing, UnpluggedTheDeviceIsOfflineUntilItsReadingsReturn) {
    Broker broker;
    ASSERT_TRUE(broker.Start());
    Subscriber subscriber(broker.Port());
    ASSERT_TRUE(subscriber.WaitSubscribed());
    LoggerAndSim run;
    LoggerRun logger(
        {"--port", run.Port(), "--mqtt", broker.Url(), "--nazwa", "zamrazarka", "--cicho"},
        run.folder);
    const std::string state = "lab/zamrazarka/stan", readings = "lab/zamrazarka/pomiar";
    ASSERT_TRUE(subscriber.WaitFor([&](const auto& m) { return CountOn(m, readings) >= 3; }, 15000))
        << logger.Err();
    run.sim.HangUp();
    ASSERT_TRUE(subscriber.WaitFor([&](const auto& m) { return CountOn(m, state) >= 2; }, 5000))
        << logger.Err();
    const std::size_t before = subscriber.On(readings).size();
    ASSERT_TRUE(run.sim.Replug());
    ASSERT_TRUE(subscriber.WaitFor(
        [&](const auto& m) { return CountOn(m, readings) >= before + 3 && CountOn(m, state) >= 3; },
        10000))
        << logger.Err();
    logger.Signal(SIGTERM);
    EXPECT_EQ(logger.Wait(2000), 0) << logger.Err();
    subscriber.WaitFor([&](const auto& m) { return CountOn(m, state) >= 4; }, 5000);
    EXPECT_EQ(subscriber.On(state),
              (std::vector<std::string>{"online", "offline", "online", "offline"}));
    EXPECT_EQ(ReadingLevels(subscriber.Messages(), "lab"), std::set<std::string>{"zamrazarka"});
}

// One thermometer reached by its path and then as COM1, named by the
// settings file: one device on the broker, its sensors under their names.
TEST(LoggerPublishing, ASettingsFileNamesTheDeviceWhicheverPortReachesIt) {
    Broker broker;
    ASSERT_TRUE(broker.Start());
    Subscriber subscriber(broker.Port());
    ASSERT_TRUE(subscriber.WaitSubscribed());
    LoggerAndSim run;
    const std::filesystem::path settings = run.folder / "zamrazarka.conf";
    WriteAll(settings, "[Rejestrator]\nport=" + run.Port() + "\nmqtt=" + broker.Url() +
                           "\nha=tak\nnazwa=zamrażarka\ncicho=tak\n[Czujniki]\nT1=komora\n");
    const std::string readings = "lab/zamrażarka/pomiar";
    const std::vector<std::vector<std::string>> runs = {
        {"-u", settings.string()}, {"-u", settings.string(), "--port", "COM1"}};
    for (const auto& arguments : runs) {
        SCOPED_TRACE(arguments.size());
        const std::size_t before = subscriber.On(readings).size();
        LoggerRun logger(arguments, run.folder, {{"DAZOD8O_COM1", run.Port()}});
        ASSERT_TRUE(subscriber.WaitFor(
            [&](const auto& m) { return CountOn(m, readings) >= before + 3; }, 15000))
            << logger.Err();
        logger.Signal(SIGTERM);
        EXPECT_EQ(logger.Wait(2000), 0) << logger.Err();
        EXPECT_EQ(logger.Out(), ""); // cicho=tak
    }
    EXPECT_EQ(ReadingLevels(subscriber.Messages(), "lab"), std::set<std::string>{"zamrażarka"});
    std::set<std::string> devices;
    for (const ReceivedMessage& m : subscriber.Messages())
        if (m.topic.rfind("homeassistant/sensor/", 0) == 0)
            devices.insert(m.topic.substr(0, m.topic.find('/', 21)));
    EXPECT_EQ(devices, std::set<std::string>{"homeassistant/sensor/dazod8o_zamrazarka"});
    const std::vector<std::string> first =
        subscriber.On("homeassistant/sensor/dazod8o_zamrazarka/t1/config");
    ASSERT_EQ(first.size(), 2u); // once a run
    EXPECT_EQ(first[0].find("{\"name\": \"komora\", \"unique_id\": \"dazod8o_zamrazarka_t1\""), 0u)
        << first[0];
    EXPECT_NE(first[0].find("\"device\": {\"identifiers\": [\"dazod8o_zamrazarka\"], \"name\": "
                            "\"zamrażarka\""),
              std::string::npos)
        << first[0];
}

} // namespace

// The logger raises its settings file's alarm as the window does: the
// e-mail and the POST for the limit crossed, the event and the sensor's
// state on the broker with Home Assistant's binary sensor, an
// acknowledgement from the broker once in the log, and the alarm still on
// when it stops ended there too.
TEST(LoggerAlarms, AreMailedPostedPublishedAndAcknowledgedFromTheBroker) {
    Broker broker;
    ASSERT_TRUE(broker.Start());
    Subscriber subscriber(broker.Port());
    ASSERT_TRUE(subscriber.WaitSubscribed());
    LoggerAndSim run;
    PythonServer smtp(kSmtpServerScript, run.folder, "smtp");
    PythonServer hook(kHookServerScript, run.folder, "hook");
    ASSERT_TRUE(smtp.Start());
    ASSERT_TRUE(hook.Start());
    const std::filesystem::path settings = run.folder / "chlodnia.conf";
    std::ofstream(settings) << "[Rejestrator]\nnazwa=chłodnia\n[Czujniki]\nT1=zamrażarka\n"
                               "[Alarmy]\nT1_max=8.0\n[Powiadomienia]\nsmtp=smtp://127.0.0.1:"
                            << smtp.Port()
                            << "\nemail_od=chlodnia@apteka.pl\nemail_do=jan@apteka.pl, "
                               "ewa@apteka.pl\nwebhook=http://127.0.0.1:"
                            << hook.Port() << "/alarm\n";
    const std::filesystem::path file = run.folder / "pomiary.csv";
    LoggerRun logger({"-u", settings.string(), "--port", run.Port(), "--plik", file.string(),
                      "--mqtt", broker.Url(), "--ha", "-q"},
                     run.folder);
    ASSERT_TRUE(
        WaitFor([&] { return smtp.Taken().size() == 1 && hook.Taken().size() == 1; }, 20000))
        << logger.Err();
    const auto [subject, body] = DecodedMail(smtp.Taken()[0], run.folder);
    EXPECT_EQ(subject.rfind("Alarm: zamrażarka (T1) ", 0), 0u) << subject;
    EXPECT_NE(subject.find(" °C, górna granica 8,0 °C"), std::string::npos) << subject;
    EXPECT_NE(body.find("Urządzenie: chłodnia"), std::string::npos) << body;
    EXPECT_NE(hook.Taken()[0].find("\"urzadzenie\":\"chłodnia\",\"czujnik\":\"T1\",\"nazwa\":"
                                   "\"zamrażarka\""),
              std::string::npos)
        << hook.Taken()[0];
    ASSERT_TRUE(subscriber.WaitFor(
        [](const auto& m) {
            return CountOn(m, "lab/chłodnia/alarm") >= 1 &&
                   CountOn(m, "lab/chłodnia/alarm/t1") >= 1;
        },
        5000));
    EXPECT_NE(subscriber.On("lab/chłodnia/alarm")[0].find("\"zdarzenie\":\"poczatek\""),
              std::string::npos);
    EXPECT_EQ(subscriber.On("lab/chłodnia/alarm/t1").back(), "ON");
    const std::vector<std::string> binary =
        subscriber.On("homeassistant/binary_sensor/dazod8o_chlodnia/t1_alarm/config");
    ASSERT_EQ(binary.size(), 1u);
    EXPECT_NE(binary[0].find("\"device_class\": \"problem\""), std::string::npos) << binary[0];
    EXPECT_EQ(subscriber.On("homeassistant/binary_sensor/dazod8o_chlodnia/t2_alarm/config"),
              (std::vector<std::string>{""}));

    // A dashboard's button: a name on ".../potwierdz".
    const std::string press =
        "/usr/bin/mosquitto_pub -h 127.0.0.1 -p " + std::to_string(broker.Port()) +
        " -q 1 -t 'lab/chłodnia/potwierdz' -m \"$(printf 'Jan Kowalski\\nsprawdzone')\"";
    ASSERT_EQ(std::system(press.c_str()), 0);
    const std::filesystem::path log = run.folder / "pomiary-alarmy.csv";
    ASSERT_TRUE(
        WaitFor([&] { return ReadAll(log).find("potwierdzenie") != std::string::npos; }, 5000))
        << logger.Err();
    ASSERT_TRUE(WaitFor([&] { return smtp.Taken().size() == 2; }, 10000));
    EXPECT_EQ(DecodedMail(smtp.Taken()[1], run.folder).first,
              "Alarm przyjęty do wiadomości: zamrażarka (T1), górna granica (Jan Kowalski)");
    logger.Signal(SIGTERM);
    EXPECT_EQ(logger.Wait(3000), 0) << logger.Err();
    const std::string lines = ReadAll(log);
    std::vector<std::string> events;
    for (const char* event : {",początek,", ",potwierdzenie: Jan Kowalski – sprawdzone,",
                              ",koniec (program zamknięty),"})
        events.push_back(std::to_string([&] {
            std::size_t n = 0;
            for (std::size_t at = lines.find(event); at != std::string::npos;
                 at = lines.find(event, at + 1))
                ++n;
            return n;
        }()));
    EXPECT_EQ(events, (std::vector<std::string>{"1", "1", "1"})) << lines;
    EXPECT_NE(logger.Err().find("ALARM: T1: "), std::string::npos) << logger.Err();
}
