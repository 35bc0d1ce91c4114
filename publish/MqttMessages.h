// What goes to an MQTT broker, as text: the broker's address, the topics, a
// reading as JSON and the Home Assistant discovery messages. No network here.
#pragma once

#include "readings/Reading.h"

#include <string>
#include <string_view>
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
// address.
bool ParseMqttUrl(std::string_view url, MqttTarget& target, std::string& problem);

// A name usable as one topic level: the characters MQTT gives a meaning
// ("/", "+", "#") and control characters become "_"; never empty.
std::string TopicLevel(std::string_view name);

// "<prefix>/<device>/<leaf>".
std::string DeviceTopic(const MqttTarget& target, std::string_view device, std::string_view leaf);

// {"n": 17, "czas": "12:00:17", "pc": "2026-12-15T18:00:17+01:00", "t1": 21.5,
// ..., "t8": null}: the number and time fields as sent (null when the
// reading has none), the PC's time of receipt with its zone, each sensor's
// first value as a number or null.
std::string ReadingJson(const Reading& reading);

// Text for a JSON string: the device's bytes are ISO 8859-1 characters.
void AppendJsonString(std::string_view latin1, std::string& out);

struct MqttMessage {
    std::string topic;
    std::string payload;
};

// Retained configuration messages that make the eight sensors appear in Home
// Assistant as temperatures of one shared device.
std::vector<MqttMessage> HomeAssistantDiscovery(const MqttTarget& target, std::string_view device);

} // namespace dazod8o
