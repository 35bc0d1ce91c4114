// The program's settings file as an administrator writes it: groups in
// brackets, "key=value" lines, comments (# or ;) and blank lines. Values are
// taken literally: no escapes, no quotes removed, no environment variables
// expanded; only the blanks around a key and its value are dropped. Writing
// changes only the lines of the keys set or removed: every other line, a
// comment or a key the program does not know, stays byte for byte.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dazod8o {

class KeyFile {
public:
    KeyFile() = default;
    // Never fails: what is not a group, a key, a comment or a blank line is
    // kept as it is, left out of the keys and named in Problems().
    explicit KeyFile(std::string_view text);

    // The key's value in the group; the last one when the key is repeated
    // (a group repeated counts as one).
    std::optional<std::string> Get(std::string_view group, std::string_view key) const;
    // The group's keys, in the order they first appear.
    std::vector<std::string> Keys(std::string_view group) const;
    bool HasGroup(std::string_view group) const;

    // Every line of the key gets the value; a new key goes after the group's
    // last key (a new group at the end of the file).
    void Set(std::string_view group, std::string_view key, std::string_view value);
    void Remove(std::string_view group, std::string_view key);

    // The file's text, with its byte order mark and line ends as read.
    std::string Text() const;

    // What is wrong with the file's form, in Polish, one line each: a group
    // or a key repeated, a line without a key, a line that is neither a group
    // nor a key.
    const std::vector<std::string>& Problems() const { return problems_; }

private:
    struct Line {
        std::string text; // as written, without its line end
        std::string group;
        std::string key; // empty unless an entry
        std::string value;
        bool header = false;
    };
    std::vector<Line> lines_;
    std::vector<std::string> problems_;
    bool byteOrderMark_ = false, crlf_ = false;
};

} // namespace dazod8o
