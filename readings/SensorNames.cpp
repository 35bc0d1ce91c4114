/*
 * Holds a name for each of eight sensors and moves the names between memory and one group of a
 * settings file. Set is the gate for new names: it trims, checks the bytes and the length, and
 * only then stores. Reading a file goes through the same gate, so a hand-edited name meets the
 * same rules, and a bad entry costs only itself. Sensors count from 0 in code and from 1 in keys
 * and messages.
 */
#include "readings/SensorNames.h"

#include "base/KeyFile.h"
#include "base/TextBlanks.h"

namespace dazod8o {

namespace {

// Well-formed UTF-8 (no overlong forms, no surrogates) without C0/C1 controls
// or DEL: a name goes into JSON, topics' payloads and one line of a file.
bool PrintableUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F)
                return false;
            ++i;
            continue;
        }
        int length = 0;
        unsigned long code = 0;
        // The lead byte gives the sequence length and the top bits of the code. A stray
        // continuation byte matches none of the patterns and is refused.
        if ((c & 0xE0) == 0xC0) {
            length = 2;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused before its missing bytes are read.
        if (i + length > text.size())
            return false;
        for (int k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // The smallest code that needs each length, indexed by length. The bytes C0 AF decode to
        // 0x2F, below 0x80, so they are an overlong form.
        static const unsigned long kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        // C1 controls take two bytes in UTF-8, so the single-byte test above does not see them.
        if (code >= 0x80 && code < 0xA0)
            return false;
        i += length;
    }
    return true;
}

std::string KeyOf(int sensor) {
    return "T" + std::to_string(sensor + 1);
}

} // namespace

const std::string& SensorNames::Name(int sensor) const {
    // Gives an out-of-range sensor a lasting empty string to refer to, since the result is a
    // reference.
    static const std::string kNone;
    return sensor >= 0 && sensor < 8 ? names_[sensor] : kNone;
}

std::string SensorNames::Or(int sensor, std::string_view fallback) const {
    const std::string& name = Name(sensor);
    return name.empty() ? std::string(fallback) : name;
}

bool SensorNames::Any() const {
    for (const std::string& name : names_)
        if (!name.empty())
            return true;
    return false;
}

bool SensorNames::Set(int sensor, std::string_view name, std::string& problem) {
    if (sensor < 0 || sensor >= 8) {
        problem = "Nie ma czujnika " + std::to_string(sensor + 1) + ".";
        return false;
    }
    const std::string_view trimmed = Trim(name);
    if (!PrintableUtf8(trimmed)) {
        problem = "Nazwa czujnika " + std::to_string(sensor + 1) +
                  " ma znaki, których nie można zapisać (znaki sterujące albo tekst spoza UTF-8).";
        return false;
    }
    // Counted in bytes, not letters: "ż" takes two, so twenty of them fill the limit.
    if (trimmed.size() > kMaxSensorNameBytes) {
        problem = "Nazwa czujnika " + std::to_string(sensor + 1) + " jest za długa (najwyżej " +
                  std::to_string(kMaxSensorNameBytes) + " bajtów).";
        return false;
    }
    names_[sensor] = std::string(trimmed);
    return true;
}

SensorNames ReadSensorNames(const KeyFile& file, std::vector<std::string>* problems) {
    SensorNames names;
    for (const std::string& key : file.Keys(kSensorNamesGroup)) {
        int sensor = -1;
        // A lower-case "t1" is read too, while WriteSensorNames uses the upper-case key.
        if (key.size() == 2 && (key[0] == 'T' || key[0] == 't') && key[1] >= '1' && key[1] <= '8')
            sensor = key[1] - '1';
        std::string problem;
        if (sensor < 0) {
            problem = "[Czujniki] " + key + ": nieznany klucz (oczekiwano T1 … T8).";
        } else if (!names.Set(sensor, file.Get(kSensorNamesGroup, key).value_or(""), problem)) {
            problem = "[Czujniki] " + key + ": " + problem;
        } else {
            continue;
        }
        if (problems)
            problems->push_back(problem);
    }
    return names;
}

void WriteSensorNames(KeyFile& file, const SensorNames& names) {
    // Goes through all eight, named or not, so that a name cleared in memory also loses its key in
    // the file.
    for (int sensor = 0; sensor < 8; ++sensor) {
        const std::string key = KeyOf(sensor);
        if (names.Name(sensor).empty())
            file.Remove(kSensorNamesGroup, key);
        else
            file.Set(kSensorNamesGroup, key, names.Name(sensor));
    }
}

} // namespace dazod8o
