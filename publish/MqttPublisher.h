// Readings published to an MQTT broker with libmosquitto: each one, QoS 1, as
// JSON under "<prefix>/<device>/pomiar", and "online"/"offline" retained
// under ".../stan" (the broker itself says "offline" when the program dies):
// "offline" too while the port is gone or no reading came for ExpireAfter of
// the interval, "online" again with the next reading.
// While the broker is away readings wait in a bounded queue of their own and
// go out in order when it is back; a full queue drops its oldest. Take only
// queues: a slow or absent broker never holds up whoever feeds the pipeline.
// The connection is made and kept by a thread of the publisher's own, which
// never waits on the network for more than a tenth of a second at a time: a
// broker that takes the connection and says nothing (no TLS handshake, no
// answer) is left after 10 s and tried again, and Finish ends it all within
// its budget and a moment, whatever the broker does.
#pragma once

#include "pipeline/ReadingConsumer.h"
#include "publish/MqttMessages.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>

struct mosquitto;
struct mosquitto_message;

namespace dazod8o {

struct PublisherStatus {
    enum class Link { Connecting, Connected, Reconnecting, Stopped };
    Link link = Link::Connecting;
    std::size_t waiting = 0;   // readings not yet confirmed by the broker
    std::uint64_t sent = 0;    // readings the broker confirmed
    std::uint64_t dropped = 0; // readings dropped: the oldest of a full queue, or refused
    std::string problem;       // why there is no connection or a reading was refused
                               // (Polish); empty when none
};

// "połączono z …", "brak połączenia (…), ponawiam; w kolejce N", ...: the
// address as MqttTarget::Shown gives it, never with the password.
std::string PublisherStatusText(const PublisherStatus& status, const MqttTarget& target);

class MqttPublisher : public ReadingConsumer {
public:
    struct Options {
        MqttTarget target;
        std::string device; // one topic level: the name the user gave, or its default
        bool homeAssistant = false;
        SensorNames sensorNames; // for Home Assistant's entities
        // Between readings; 0: not known. Gives Home Assistant's expire_after
        // and the silence after which the device is said to be offline.
        std::chrono::seconds interval{0};
        // A day of readings at one a second, and some.
        std::size_t capacity = 100000;
        // From the publisher's threads, when the link changes or readings
        // are dropped.
        std::function<void(const PublisherStatus&)> statusChanged;
        // The sensors with alarm limits (bit n: sensor n + 1), as
        // SetAlarmSensors takes them; none while not set.
        std::optional<std::uint8_t> alarmSensors;
        // With one, a message under ".../potwierdz" (its first line a name,
        // the rest a comment) acknowledges the alarms; on the network thread.
        using Acknowledged =
            std::function<void(const std::string& who, const std::string& comment)>;
        Acknowledged acknowledged;
    };

    explicit MqttPublisher(Options options);
    ~MqttPublisher() override; // Finish(0)

    void Take(const Reading& reading, std::int64_t row) override;
    // The port is gone: "offline" until the next reading.
    void LinkLost(const ReceiptTime& from) override;
    // No readings come (the session says so): the same.
    void Silent();

    // An alarm's event as JSON under ".../alarm" (QoS 1, not retained).
    void PublishAlarmEvent(const std::string& json);
    // Sensor `sensor` (0..7) is in alarm or not: "ON"/"OFF" retained under
    // ".../alarm/t<n>", said again after every reconnection.
    void SetAlarmState(int sensor, bool on);
    // The sensors with alarm limits (bit n: sensor n + 1): with Home
    // Assistant on, a binary sensor of each, and none of the others.
    void SetAlarmSensors(std::uint8_t sensors);

    PublisherStatus Status() const;
    const Options& Settings() const { return options_; }

    // Sends what is waiting, for at most `budget` while connected, then
    // "offline", and disconnects. Returns how many readings were not sent.
    // Takes at most the budget and some 0.5 s more, whatever the broker does
    // (a connection half made is dropped; a name still being looked up is
    // left to its thread, which ends on its own).
    std::size_t Finish(std::chrono::milliseconds budget);

    // Whether libmosquitto can do mqtts:// here.
    static bool TlsAvailable();

private:
    struct Network;
    static void OnConnect(mosquitto*, void* self, int rc);
    static void OnDisconnect(mosquitto*, void* self, int rc);
    static void OnPublish(mosquitto*, void* self, int mid);
    static void OnMessage(mosquitto*, void* self, const ::mosquitto_message* message);
    // The alarms' retained states and Home Assistant's binary sensors, as
    // they are now (on the network thread, or anywhere while connected).
    void PublishAlarmControls();
    void Send();
    void RunNetwork(const std::shared_ptr<Network>& network);
    bool PauseBeforeRetry();
    void Unreachable(const std::string& problem);
    void StopNetwork();
    void PublishControl(const std::string& topic, const std::string& payload);
    void SayAvailability(); // on the network thread
    void Changed(std::unique_lock<std::mutex>& lock);
    PublisherStatus StatusLocked() const;

    Options options_;
    std::string readingTopic_, stateTopic_, alarmTopic_, acknowledgeTopic_;
    // Guarded by mutex_.
    std::uint8_t alarmStates_ = 0, alarmSensors_ = 0;
    bool alarmSensorsSet_ = false;

    mosquitto* client_ = nullptr;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::string> queue_;       // payloads, oldest first
    std::size_t inflight_ = 0;            // handed to libmosquitto, no PUBACK yet
    std::unordered_set<int> controlMids_; // of those, not readings
    PublisherStatus::Link link_ = PublisherStatus::Link::Connecting;
    std::string problem_;
    std::uint64_t sent_ = 0, dropped_ = 0, droppedReported_ = 0;
    bool finishing_ = false, finished_ = false;
    bool disconnecting_ = false, stopNetwork_ = false, rejectionSaid_ = false;
    int attempts_ = 0; // connection attempts since the last success
    // Without a connection since then; said once per such time.
    std::chrono::steady_clock::time_point unconnectedSince_ = std::chrono::steady_clock::now();
    bool absenceSaid_ = false;
    // Whether the device is there, and what "stan" last said on this connection.
    bool available_ = true, availableSaid_ = false;
    std::chrono::steady_clock::time_point lastReading_ = std::chrono::steady_clock::now();
    std::thread sender_;
    std::shared_ptr<Network> network_;
    std::thread networkThread_;
};

} // namespace dazod8o
