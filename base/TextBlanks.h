// White space as the device's texts and the measurement file use it.
#pragma once

#include <string_view>

namespace dazod8o {

inline bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

inline std::string_view TrimLeft(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    return text;
}

inline std::string_view TrimRight(std::string_view text) {
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

inline std::string_view Trim(std::string_view text) {
    return TrimRight(TrimLeft(text));
}

// A field's text without its marker (when it starts with it) and the blanks
// around both.
inline std::string_view WithoutMarker(std::string_view cell, std::string_view marker) {
    std::string_view text = Trim(cell);
    if (text.substr(0, marker.size()) == marker)
        text = Trim(text.substr(marker.size()));
    return text;
}

} // namespace dazod8o
