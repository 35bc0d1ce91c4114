// What goes to an MQTT broker, as text: the broker's address, the topics, a
// reading as JSON and the Home Assistant discovery messages. No network here.
#pragma once

#include "readings/Reading.h"
#include "readings/SensorNames.h"

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dazod8o {

// mqtt://[user[:password]@]host[:port][/prefix], or mqtts:// for TLS.
struct MqttTarget {
    bool tls = false;
    std::string user, password; // empty user: none
    std::string host;
    int port = 1883;
    std::string prefix = "dazod8o";
    // "mqtt://host:port/prefix" with the password left out: for messages.
    std::string Shown() const;
};

// False, with a Polish reason in `problem`, for anything that is not such an
// address. The prefix must be text MQTT takes in a topic (UTF-8 without
// control characters, no "+" or "#", at most 65,535 bytes); the problem never
// holds the password.
bool ParseMqttUrl(std::string_view url, MqttTarget& target, std::string& problem);

// An address as typed, for messages: its password, if any, shown as "***"
// ("mqtt://jan:***@host/lab"). Also for what does not read as an address.
std::string UrlForMessages(std::string_view url);

// The address as typed without its password (and the ":" before it):
// "mqtt://jan@host/lab".
std::string UrlWithoutPassword(std::string_view url);

// Where the password is in an address as typed: [first, last) of its bytes,
// first == last when there is none. An address that does not read is taken
// broadly: everything between the first ":" after "://" and the last "@".
std::pair<std::size_t, std::size_t> UrlPasswordSpan(std::string_view url);

// MQTT's longest topic, in bytes.
constexpr std::size_t kMaxTopicBytes = 65535;

// Why a topic cannot be published to (Polish), empty when it can: longer
// than MQTT allows, not UTF-8 as libmosquitto checks it, or with "+" or "#".
std::string TopicProblem(std::string_view topic);

// Why the readings of `device` cannot go under the target's prefix (Polish):
// TopicProblem of each topic the publisher uses. Empty when they can.
std::string PublishTopicsProblem(const MqttTarget& target, std::string_view device);

// A name usable as one topic level: the characters MQTT gives a meaning
// ("/", "+", "#") and control characters become "_"; never empty.
std::string TopicLevel(std::string_view name);

// The longest device name kept, in bytes.
constexpr std::size_t kMaxDeviceNameBytes = 64;

// Why `name` cannot be the device's one topic level (Polish), empty when it
// can: empty, longer than kMaxDeviceNameBytes, "/", "+" or "#" in it, not
// UTF-8 or with control characters. Such a name goes into topics, Home
// Assistant's device and its ids exactly as given.
std::string DeviceNameProblem(std::string_view name);

// "<prefix>/<device>/<leaf>".
std::string DeviceTopic(const MqttTarget& target, std::string_view device, std::string_view leaf);

// {"n": 17, "czas": "12:00:17", "pc": "2026-12-15T18:00:17+01:00", "t1": 21.5,
// ..., "t8": null}: the number and time fields as sent (null when the
// reading has none), the PC's time of receipt with its zone, each sensor's
// first value as a number or null.
std::string ReadingJson(const Reading& reading);

// Text for a JSON string: the device's bytes are ISO 8859-1 characters.
void AppendJsonString(std::string_view latin1, std::string& out);
// The same for text that is UTF-8 already (names, topics).
void AppendUtf8JsonString(std::string_view utf8, std::string& out);

struct MqttMessage {
    std::string topic;
    std::string payload;
};

// How long Home Assistant keeps a sensor's value without a new one, and how
// long the publisher waits for a reading before it says "offline": three
// intervals, at least a minute; an interval not known (0) counts as a minute.
std::chrono::seconds ExpireAfter(std::chrono::seconds interval);

// Retained configuration messages that make the eight sensors appear in Home
// Assistant as temperatures of one shared device named `device`: each sensor
// under its name from `names` ("Czujnik N" when it has none), its id made of
// the device's name and the sensor's number only, so a sensor renamed stays
// the same entity.
std::vector<MqttMessage> HomeAssistantDiscovery(const MqttTarget& target, std::string_view device,
                                                const SensorNames& names = {},
                                                std::chrono::seconds expireAfter = ExpireAfter({}));

// Retained configuration messages of a binary sensor "problem" for each
// sensor in `alarmed` (bit n: sensor n + 1, one with alarm limits), on while
// its alarm is ("ON"/"OFF" retained under ".../alarm/t<n>"), and empty ones,
// which remove it, for the others.
std::vector<MqttMessage> HomeAssistantAlarmDiscovery(const MqttTarget& target,
                                                     std::string_view device, std::uint8_t alarmed,
                                                     const SensorNames& names = {});

} // namespace dazod8o
