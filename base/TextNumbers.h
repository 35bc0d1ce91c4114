// Whole numbers typed by a user or given on a command line.
#pragma once

#include "base/TextBlanks.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace dazod8o {

// Digits only (blanks around them allowed), at most `most`.
inline bool ReadWholeNumber(std::string_view text, int most, int& value) {
    text = Trim(text);
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    const int read = std::atoi(std::string(text).c_str());
    if (read > most)
        return false;
    value = read;
    return true;
}

} // namespace dazod8o
