/*
 * Holds a settings text as a list of lines, each with its raw text and, when parsed, its group,
 * key and value. The constructor parses once and keeps even the lines it complains about; lookups
 * scan the list, and edits replace, insert or erase whole lines. Writing joins the raw texts
 * again, so an edit has to keep a line's text and its parsed parts in step.
 */
#include "base/KeyFile.h"

#include "base/TextBlanks.h"

#include <set>
#include <utility>

namespace dazod8o {

namespace {

std::string Quoted(std::string_view text) {
    return "„" + std::string(text) + "”";
}

std::string LineNumber(std::size_t index) {
    return "wiersz " + std::to_string(index + 1);
}

} // namespace

KeyFile::KeyFile(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        byteOrderMark_ = true;
        text.remove_prefix(3);
    }
    std::string group;
    std::set<std::string> groupsSeen;
    std::set<std::pair<std::string, std::string>> keysSeen;
    bool firstLine = true;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        // For "a=1\nb=2" the first pass takes "a=1" and drops 4 characters, the second finds no
        // line end and takes the rest. A final line end adds no empty line.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!raw.empty() && raw.back() == '\r') {
            raw.remove_suffix(1);
            // The first line alone decides which line end Text writes after each line.
            if (firstLine)
                crlf_ = true;
        }
        firstLine = false;
        Line line;
        line.text = std::string(raw);
        line.group = group;
        const std::size_t index = lines_.size();
        const std::string_view trimmed = Trim(raw);
        if (trimmed.empty() || trimmed[0] == '#' || trimmed[0] == ';') {
            // a blank line or a comment
        } else if (trimmed[0] == '[' && trimmed.back() == ']' && trimmed.size() > 2) {
            group = std::string(Trim(trimmed.substr(1, trimmed.size() - 2)));
            line.group = group;
            line.header = true;
            // A repeated group still becomes the current one, so its keys join those read before.
            if (!groupsSeen.insert(group).second)
                problems_.push_back(LineNumber(index) + ": grupa [" + group +
                                    "] po raz drugi – jej klucze odczytano razem z "
                                    "pierwszą");
        } else if (const std::size_t equals = trimmed.find('='); equals == std::string_view::npos) {
            problems_.push_back(LineNumber(index) + ": " + Quoted(trimmed) +
                                " – to ani grupa [nazwa], ani klucz=wartość; wiersz pominięty");
        } else if (Trim(trimmed.substr(0, equals)).empty()) {
            problems_.push_back(LineNumber(index) + ": " + Quoted(trimmed) +
                                " – brak nazwy klucza; wiersz pominięty");
        } else {
            line.key = std::string(Trim(trimmed.substr(0, equals)));
            // Split at the first '=': "a=b=c" gives key "a" and value "b=c".
            line.value = std::string(Trim(trimmed.substr(equals + 1)));
            if (!keysSeen.insert({group, line.key}).second)
                problems_.push_back(LineNumber(index) + ": klucz " + line.key +
                                    " po raz drugi w grupie [" + group + "] – obowiązuje ostatni");
        }
        lines_.push_back(std::move(line));
    }
}

std::optional<std::string> KeyFile::Get(std::string_view group, std::string_view key) const {
    // Searched from the end, so the last of repeated keys wins. The empty-key test keeps headers
    // and comments from matching.
    for (auto line = lines_.rbegin(); line != lines_.rend(); ++line)
        if (!line->key.empty() && line->group == group && line->key == key)
            return line->value;
    return std::nullopt;
}

std::vector<std::string> KeyFile::Keys(std::string_view group) const {
    std::vector<std::string> keys;
    std::set<std::string> seen;
    for (const Line& line : lines_)
        if (!line.key.empty() && line.group == group && seen.insert(line.key).second)
            keys.push_back(line.key);
    return keys;
}

bool KeyFile::HasGroup(std::string_view group) const {
    for (const Line& line : lines_)
        if (line.header && line.group == group)
            return true;
    return false;
}

void KeyFile::Set(std::string_view group, std::string_view key, std::string_view value) {
    Line entry;
    entry.group = std::string(group);
    entry.key = std::string(key);
    entry.value = std::string(Trim(value));
    entry.text = entry.key + "=" + entry.value;
    bool found = false;
    std::size_t after = lines_.size(); // the group's last key or header
    bool inGroup = false;
    for (std::size_t n = 0; n < lines_.size(); ++n) {
        Line& line = lines_[n];
        // Comments and blank lines do not move `after`. With "[a]", "x=1", "", "[b]" a new key of
        // group a finds `after` 1 and goes in at index 2, before the blank line.
        if (line.group != group || (line.key.empty() && !line.header))
            continue;
        inGroup = true;
        after = n;
        if (line.key == key) {
            // No early exit: a key written several times gets the value on each of its lines. The
            // whole line is replaced, so "x = 1" becomes "x=2".
            line = entry;
            found = true;
        }
    }
    if (found)
        return;
    if (!inGroup) {
        // A blank line sets the new group apart, unless the list is empty or already ends with
        // one.
        if (!lines_.empty() && !Trim(lines_.back().text).empty())
            lines_.push_back({});
        Line header;
        header.text = "[" + std::string(group) + "]";
        header.group = std::string(group);
        header.header = true;
        lines_.push_back(header);
        lines_.push_back(entry);
        return;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(after + 1), entry);
}

void KeyFile::Remove(std::string_view group, std::string_view key) {
    // Goes backwards so that erasing a line does not shift those still to be visited; repeats of
    // the key go too.
    for (std::size_t n = lines_.size(); n-- > 0;)
        if (lines_[n].group == group && lines_[n].key == key)
            lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(n));
}

std::string KeyFile::Text() const {
    std::string text = byteOrderMark_ ? "\xEF\xBB\xBF" : "";
    for (const Line& line : lines_)
        text += line.text + (crlf_ ? "\r\n" : "\n");
    return text;
}

} // namespace dazod8o
