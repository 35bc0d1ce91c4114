#include "publish/MqttMessages.h"

#include "base/Latin1.h"
#include "base/TextNumbers.h"
#include "readings/ReceiptText.h"

#include <mosquitto.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace dazod8o {

namespace {

// Writes `port` only once the number is known to lie in 1 to 65535, so a refused text such as "0"
// leaves the caller's value alone.
bool ReadPort(std::string_view text, int& port) {
    int value = 0;
    if (!ReadWholeNumber(text, 65535, value) || value < 1)
        return false;
    port = value;
    return true;
}

// %XX escapes in the user and password parts.
bool Unescape(std::string_view text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must exist before they are looked at: "%4" has size 2, so 0 + 2 >= 2 refuses
        // it, while "%41" passes and gives "A". The check also means std::stoi below gets two hex
        // digits and cannot throw.
        if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
            return false;
        out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
        // Skips the two digits; the loop's own ++i then steps over the third character of the
        // escape.
        i += 2;
    }
    return true;
}

// UTF-8 as libmosquitto takes it in a topic: no control characters, no
// surrogates or non-characters.
bool MqttUtf8(std::string_view text) {
    return text.size() <= kMaxTopicBytes &&
           mosquitto_validate_utf8(text.data(), static_cast<int>(text.size())) == MOSQ_ERR_SUCCESS;
}

} // namespace

// An IPv6 host gets back the brackets that parsing took off, otherwise its colons would run into
// the port. The port is written even when it is the default one.
std::string MqttTarget::Shown() const {
    std::string shown = tls ? "mqtts://" : "mqtt://";
    if (!user.empty())
        shown += user + "@";
    shown += host.find(':') != std::string::npos ? "[" + host + "]" : host;
    shown += ":" + std::to_string(port) + "/" + prefix;
    return shown;
}

bool ParseMqttUrl(std::string_view url, MqttTarget& target, std::string& problem) {
    MqttTarget parsed;
    std::string_view rest;
    if (url.substr(0, 7) == "mqtt://") {
        rest = url.substr(7);
    } else if (url.substr(0, 8) == "mqtts://") {
        rest = url.substr(8);
        parsed.tls = true;
        parsed.port = 8883;
    } else {
        problem = "adres brokera musi zaczynać się od mqtt:// lub mqtts://";
        return false;
    }
    for (char c : rest)
        if (static_cast<unsigned char>(c) <= ' ') {
            problem = "adres brokera zawiera spację lub znak sterujący";
            return false;
        }
    const std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    if (slash != std::string_view::npos) {
        std::string_view prefix = rest.substr(slash + 1);
        while (!prefix.empty() && prefix.back() == '/')
            prefix.remove_suffix(1);
        if (!prefix.empty()) {
            if (prefix.find_first_of("+#") != std::string_view::npos ||
                prefix.find("//") != std::string_view::npos) {
                problem = "przedrostek tematów nie może zawierać znaków + i # ani pustych poziomów";
                return false;
            }
            if (prefix.size() > kMaxTopicBytes) {
                problem = "przedrostek tematów jest za długi: " + std::to_string(prefix.size()) +
                          " bajtów, a temat MQTT może mieć najwyżej " +
                          std::to_string(kMaxTopicBytes);
                return false;
            }
            if (!MqttUtf8(prefix)) {
                problem = "przedrostek tematów musi być tekstem UTF-8 bez znaków sterujących";
                return false;
            }
            parsed.prefix = std::string(prefix);
        }
    }
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view credentials = authority.substr(0, at);
        authority = authority.substr(at + 1);
        const std::size_t colon = credentials.find(':');
        if (!Unescape(credentials.substr(0, colon), parsed.user) ||
            (colon != std::string_view::npos &&
             !Unescape(credentials.substr(colon + 1), parsed.password)) ||
            parsed.user.empty()) {
            problem = "niepoprawna nazwa użytkownika lub hasło w adresie brokera";
            return false;
        }
    }
    std::string_view host = authority;
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') { // [::1]:1883
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            problem = "niepoprawny adres IPv6 brokera";
            return false;
        }
        host = authority.substr(1, close - 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                problem = "niepoprawny adres IPv6 brokera";
                return false;
            }
            port = after.substr(1);
            if (port.empty()) {
                problem = "brak numeru portu brokera po dwukropku";
                return false;
            }
        }
    } else if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
        if (port.empty()) {
            problem = "brak numeru portu brokera po dwukropku";
            return false;
        }
    }
    if (host.empty()) {
        problem = "brak nazwy lub adresu brokera";
        return false;
    }
    if (!port.empty() && !ReadPort(port, parsed.port)) {
        problem = "port brokera musi być liczbą od 1 do 65535";
        return false;
    }
    parsed.host = std::string(host);
    target = std::move(parsed);
    return true;
}

std::pair<std::size_t, std::size_t> UrlPasswordSpan(std::string_view url) {
    const std::size_t scheme = url.find("://");
    const std::size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
    MqttTarget parsed;
    std::string ignored;
    std::size_t at = std::string_view::npos;
    if (ParseMqttUrl(url, parsed, ignored)) {
        // As the address is read: the credentials end at the authority's
        // last "@".
        const std::size_t slash = url.find('/', start);
        const std::string_view authority = url.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (const std::size_t found = authority.rfind('@'); found != std::string_view::npos)
            at = start + found;
    } else if (const std::size_t found = url.rfind('@');
               found != std::string_view::npos && found >= start) {
        at = found; // a "/" in the password, say: hidden too much rather than too little
    }
    if (at == std::string_view::npos)
        return {0, 0};
    const std::size_t colon = url.find(':', start);
    if (colon == std::string_view::npos || colon > at)
        return {0, 0};
    return {colon + 1, at};
}

std::string UrlForMessages(std::string_view url) {
    const auto [first, last] = UrlPasswordSpan(url);
    std::string shown(url);
    if (first < last)
        shown.replace(first, last - first, "***");
    return shown;
}

std::string UrlWithoutPassword(std::string_view url) {
    const auto [first, last] = UrlPasswordSpan(url);
    std::string kept(url);
    if (first < last)
        kept.erase(first - 1, last - first + 1);
    return kept;
}

std::string TopicProblem(std::string_view topic) {
    if (topic.size() > kMaxTopicBytes)
        return "temat ma " + std::to_string(topic.size()) + " bajtów, a MQTT dopuszcza najwyżej " +
               std::to_string(kMaxTopicBytes) + "; skróć przedrostek tematów";
    if (topic.find_first_of("+#") != std::string_view::npos)
        return "temat nie może zawierać znaków + i #";
    if (!MqttUtf8(topic))
        return "temat musi być tekstem UTF-8 bez znaków sterujących";
    return {};
}

std::string PublishTopicsProblem(const MqttTarget& target, std::string_view device) {
    for (const char* leaf : {"pomiar", "stan"})
        if (const std::string problem = TopicProblem(DeviceTopic(target, device, leaf));
            !problem.empty()) // "temat ..." named, not shown: the prefix may be 64 KB
            return "temat <przedrostek>/" + TopicLevel(device) + "/" + leaf + problem.substr(5);
    return {};
}

std::string DeviceNameProblem(std::string_view name) {
    if (name.empty())
        return "nazwa urządzenia jest pusta";
    if (name.size() > kMaxDeviceNameBytes)
        return "nazwa urządzenia ma " + std::to_string(name.size()) +
               " bajtów, a może mieć najwyżej " + std::to_string(kMaxDeviceNameBytes);
    if (name.find_first_of("/+#") != std::string_view::npos)
        return "nazwa urządzenia nie może zawierać znaków /, + ani # (jest poziomem tematu MQTT)";
    if (!MqttUtf8(name))
        return "nazwa urządzenia musi być tekstem UTF-8 bez znaków sterujących";
    return {};
}

// Replaces byte for byte, so "a/b#" becomes "a_b_". Applying it to its own result changes nothing,
// which lets HomeAssistantDiscovery use both the cleaned and the raw name.
std::string TopicLevel(std::string_view name) {
    std::string level;
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        level += (c == '/' || c == '+' || c == '#' || byte < 0x20 || byte == 0x7F) ? '_' : c;
    }
    return level.empty() ? "_" : level;
}

// Only the device name is cleaned. The prefix and `leaf` go in as they are, so a caller must pass
// a leaf that is already valid.
std::string DeviceTopic(const MqttTarget& target, std::string_view device, std::string_view leaf) {
    std::string topic = target.prefix;
    topic += '/';
    topic += TopicLevel(device);
    topic += '/';
    topic += leaf;
    return topic;
}

void AppendJsonString(std::string_view latin1, std::string& out) {
    std::string utf8;
    AppendLatin1AsUtf8(latin1, utf8);
    AppendUtf8JsonString(utf8, out);
}

void AppendUtf8JsonString(std::string_view utf8, std::string& out) {
    out += '"';
    for (char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
}

std::string ReadingJson(const Reading& reading) {
    std::string json;
    json.reserve(192); // one allocation for a whole reading, no doubling
    json += "{\"n\": ";
    json += reading.number ? std::to_string(*reading.number) : "null";
    json += ", \"czas\": ";
    // Index 1 is the time column. A field that came but was empty gives "", not null.
    if (reading.present[1])
        AppendJsonString(reading.time, json);
    else
        json += "null";
    json += ", \"pc\": ";
    AppendJsonString(ReceiptIsoText(reading.received), json);
    for (int n = 0; n < kSensors; ++n) {
        json += ", \"t";
        // One digit per sensor: this holds for at most nine of them.
        json += static_cast<char>('1' + n);
        json += "\": ";
        // The count is tested before the value is read, and JSON has no way to write NaN or
        // infinity, so those become null too.
        const bool has =
            reading.sensors.count[n] > 0 && std::isfinite(reading.sensors.values[n][0]);
        json += has ? ReadingText(reading.sensors.values[n][0]) : "null";
    }
    json += '}';
    return json;
}

std::chrono::seconds ExpireAfter(std::chrono::seconds interval) {
    const std::chrono::seconds minute(60);
    if (interval.count() <= 0)
        interval = minute;
    return std::max(3 * interval, minute);
}

namespace {

// An identifier Home Assistant takes as it is: ASCII letters, digits and "_".
// Polish letters lose their marks ("chłodnia" is "chlodnia"), so ids stay
// readable and two names differing in one letter stay apart; any other
// character is one "_".
std::string HomeAssistantIdPart(std::string_view utf8) {
    static const struct {
        const char* letter;
        char plain;
    } kPolish[] = {{"ą", 'a'}, {"ć", 'c'}, {"ę", 'e'}, {"ł", 'l'}, {"ń", 'n'}, {"ó", 'o'},
                   {"ś", 's'}, {"ź", 'z'}, {"ż", 'z'}, {"Ą", 'A'}, {"Ć", 'C'}, {"Ę", 'E'},
                   {"Ł", 'L'}, {"Ń", 'N'}, {"Ó", 'O'}, {"Ś", 'S'}, {"Ź", 'Z'}, {"Ż", 'Z'}};
    std::string id;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            id += std::isalnum(c) ? char(c) : '_';
            ++i;
            continue;
        }
        std::size_t length = 1;
        while (i + length < utf8.size() &&
               (static_cast<unsigned char>(utf8[i + length]) & 0xC0) == 0x80)
            ++length;
        const std::string_view character = utf8.substr(i, length);
        char plain = '_';
        for (const auto& polish : kPolish)
            if (character == polish.letter)
                plain = polish.plain;
        id += plain;
        i += length;
    }
    return id;
}

} // namespace

std::vector<MqttMessage> HomeAssistantDiscovery(const MqttTarget& target, std::string_view device,
                                                const SensorNames& names,
                                                std::chrono::seconds expireAfter) {
    const std::string level = TopicLevel(device);
    const std::string id = "dazod8o_" + HomeAssistantIdPart(level);
    std::string deviceEntry = "{\"identifiers\": [\"" + id + "\"], \"name\": ";
    AppendUtf8JsonString(level, deviceEntry);
    deviceEntry += ", \"manufacturer\": \"Dazod8O\", \"model\": \"Dazod8O\"}";
    std::string state, availability;
    AppendUtf8JsonString(DeviceTopic(target, device, "pomiar"), state);
    AppendUtf8JsonString(DeviceTopic(target, device, "stan"), availability);

    std::vector<MqttMessage> messages;
    for (int n = 1; n <= kSensors; ++n) {
        const std::string sensor = "t" + std::to_string(n);
        std::string name;
        AppendUtf8JsonString(names.Or(n - 1, "Czujnik " + std::to_string(n)), name);
        MqttMessage message;
        message.topic = "homeassistant/sensor/" + id + "/" + sensor + "/config";
        message.payload = "{\"name\": " + name + ", \"unique_id\": \"" + id + "_" + sensor +
                          "\", \"state_topic\": " + state +
                          ", \"value_template\": \"{{ value_json." + sensor +
                          " }}\", \"unit_of_measurement\": \"\xC2\xB0"
                          "C\", \"device_class\": \"temperature\", \"state_class\": "
                          "\"measurement\", \"expire_after\": " +
                          std::to_string(expireAfter.count()) +
                          ", \"availability\": [{\"topic\": " + availability +
                          ", \"payload_available\": \"online\", \"payload_not_available\": "
                          "\"offline\"}], \"device\": " +
                          deviceEntry + "}";
        messages.push_back(std::move(message));
    }
    return messages;
}

std::vector<MqttMessage> HomeAssistantAlarmDiscovery(const MqttTarget& target,
                                                     std::string_view device, std::uint8_t alarmed,
                                                     const SensorNames& names) {
    const std::string level = TopicLevel(device);
    const std::string id = "dazod8o_" + HomeAssistantIdPart(level);
    std::string deviceEntry = "{\"identifiers\": [\"" + id + "\"], \"name\": ";
    AppendUtf8JsonString(level, deviceEntry);
    deviceEntry += ", \"manufacturer\": \"Dazod8O\", \"model\": \"Dazod8O\"}";
    std::string availability;
    AppendUtf8JsonString(DeviceTopic(target, device, "stan"), availability);
    std::vector<MqttMessage> messages;
    for (int n = 1; n <= kSensors; ++n) {
        const std::string sensor = "t" + std::to_string(n);
        MqttMessage message;
        message.topic = "homeassistant/binary_sensor/" + id + "/" + sensor + "_alarm/config";
        if (alarmed & (1u << (n - 1))) {
            std::string name, state;
            AppendUtf8JsonString("Alarm " + names.Or(n - 1, "czujnika " + std::to_string(n)), name);
            AppendUtf8JsonString(DeviceTopic(target, device, "alarm/" + sensor), state);
            message.payload = "{\"name\": " + name + ", \"unique_id\": \"" + id + "_" + sensor +
                              "_alarm\", \"state_topic\": " + state +
                              ", \"payload_on\": \"ON\", \"payload_off\": \"OFF\", "
                              "\"device_class\": \"problem\", \"availability\": [{\"topic\": " +
                              availability +
                              ", \"payload_available\": \"online\", \"payload_not_available\": "
                              "\"offline\"}], \"device\": " +
                              deviceEntry + "}";
        }
        messages.push_back(std::move(message));
    }
    return messages;
}

} // namespace dazod8o
