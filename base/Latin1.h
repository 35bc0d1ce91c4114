// The device's and the files' bytes are ISO 8859-1 characters, as the table
// shows them; text for the world outside is UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace dazod8o {

inline void AppendLatin1AsUtf8(std::string_view bytes, std::string& out) {
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
}

} // namespace dazod8o
