// A small reader of PDF syntax, enough to find objects and dictionary
// entries in what libharu writes: strings, names, arrays and dictionaries
// are skipped whole, so a "/Key" inside a nested value is never taken for
// one of the dictionary's own.
#include "report/PdfPatch.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace dazod8o {

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool IsWhite(char c) {
    return c == '\0' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// std::strchr also matches the terminating zero of its list, so '\0' is ruled out first; IsWhite
// takes it as white space.
bool IsDelimiter(char c) {
    return c != '\0' && std::strchr("()<>[]{}/%", c) != nullptr;
}

// Empty text is not a number, and neither is one with a sign or a point, so "-1" and "1.5" fail.
bool IsDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Comments count as white space: one is skipped up to its line end, which the next turn then
// takes. A position at or past the end comes back unchanged.
std::size_t SkipWhite(std::string_view s, std::size_t at) {
    while (at < s.size()) {
        if (IsWhite(s[at]))
            ++at;
        else if (s[at] == '%')
            while (at < s.size() && s[at] != '\n' && s[at] != '\r')
                ++at;
        else
            break;
    }
    return at;
}

// The end of the one object that begins at `at` (a reference's three parts
// are three objects here); npos when it does not close.
std::size_t SkipValue(std::string_view s, std::size_t at) {
    if (at >= s.size())
        return npos;
    const char c = s[at];
    if (c == '(') {
        // Parentheses nest inside a string and a backslash hides the character after it: in
        // "(a\)(b))" the depth goes 1, 2, 1, 0 and only the last bracket ends the string.
        int depth = 0;
        for (std::size_t i = at; i < s.size(); ++i) {
            if (s[i] == '\\')
                ++i;
            else if (s[i] == '(')
                ++depth;
            else if (s[i] == ')' && --depth == 0)
                return i + 1;
        }
        return npos;
    }
    if (c == '<' || c == '[') {
        const bool dict = c == '<' && s.compare(at, 2, "<<") == 0;
        // A single "<" opens a hexadecimal string, which cannot nest, so the first ">" ends it.
        if (c == '<' && !dict) {
            const std::size_t end = s.find('>', at);
            return end == npos ? npos : end + 1;
        }
        // Keys and values are skipped alike, one object at a time, and nested containers by
        // recursion. An inner ">>" or "]" is consumed by the inner call and cannot end the outer
        // one.
        std::size_t i = at + (dict ? 2 : 1);
        for (;;) {
            i = SkipWhite(s, i);
            if (i >= s.size())
                return npos;
            if (dict ? s.compare(i, 2, ">>") == 0 : s[i] == ']')
                return i + (dict ? 2 : 1);
            i = SkipValue(s, i);
            if (i == npos)
                return npos;
        }
    }
    // What is left is a name, number or keyword, running to the next white space or delimiter. The
    // slash is stepped over first because it is itself a delimiter.
    std::size_t i = at + (c == '/' ? 1 : 0);
    if (c != '/' && IsDelimiter(c))
        return npos; // a stray closing bracket
    while (i < s.size() && !IsWhite(s[i]) && !IsDelimiter(s[i]))
        ++i;
    // Nothing was consumed when `at` stands on white space, so callers run SkipWhite first. A lone
    // "/" still counts as an empty name.
    return i == at ? npos : i;
}

// A dictionary entry's value: one object, or the three of "12 0 R".
std::size_t SkipEntryValue(std::string_view s, std::size_t at) {
    const std::size_t end = SkipValue(s, at);
    // Looks ahead for a second number and an "R", and falls back to the first object's end when
    // either is absent: in "/Length 12 /Type" the value is just "12".
    if (end == npos || !IsDigits(s.substr(at, end - at)))
        return end;
    const std::size_t second = SkipWhite(s, end);
    const std::size_t secondEnd = SkipValue(s, second);
    if (secondEnd == npos || !IsDigits(s.substr(second, secondEnd - second)))
        return end;
    const std::size_t r = SkipWhite(s, secondEnd);
    const std::size_t rEnd = SkipValue(s, r);
    return rEnd != npos && s.substr(r, rEnd - r) == "R" ? rEnd : end;
}

// Offsets into the scanned text, each end one past the last character; they no longer hold once
// that text is edited.
struct Entry {
    std::size_t key = 0, keyEnd = 0, value = 0, valueEnd = 0;
};

// The entries of the dictionary that `object` begins with, and where its
// ">>" is; false when it begins with none.
bool Entries(std::string_view object, std::vector<Entry>& entries, std::size_t& close) {
    std::size_t i = SkipWhite(object, 0);
    if (object.compare(i, 2, "<<") != 0)
        return false;
    i += 2;
    for (;;) {
        i = SkipWhite(object, i);
        if (i >= object.size())
            return false;
        if (object.compare(i, 2, ">>") == 0) {
            close = i;
            return true;
        }
        if (object[i] != '/')
            return false;
        Entry entry;
        entry.key = i;
        entry.keyEnd = SkipValue(object, i);
        entry.value = SkipWhite(object, entry.keyEnd);
        entry.valueEnd = SkipEntryValue(object, entry.value);
        // Entries read before a failure stay in the vector, so it is meaningful only after a true
        // result.
        if (entry.valueEnd == npos)
            return false;
        entries.push_back(entry);
        i = entry.valueEnd;
    }
}

// Keys are compared as written, slash included and #xx escapes not decoded. With a duplicate key
// the first entry wins. The pointer lives only as long as `entries`.
const Entry* FindEntry(std::string_view object, const std::vector<Entry>& entries,
                       std::string_view key) {
    for (const Entry& entry : entries)
        if (object.substr(entry.key, entry.keyEnd - entry.key) == key)
            return &entry;
    return nullptr;
}

std::string Header(unsigned number) {
    return std::to_string(number) + " 0 obj";
}

} // namespace

// Works backwards from the last "startxref" to the table, then the trailer, then the objects'
// extents. A false result can leave the members partly filled, so the other methods rely on a true
// one.
bool PdfPatch::Read(std::string pdf) {
    original_ = std::move(pdf);
    spans_.clear();
    order_.clear();
    trailer_.clear();
    const std::string_view s = original_;

    const std::size_t start = s.rfind("startxref");
    if (start == npos)
        return false;
    // The 9 is the length of "startxref"; strtoull itself skips the line end before the number.
    const std::size_t xref = std::strtoull(original_.c_str() + start + 9, nullptr, 10);
    if (xref >= start || s.compare(xref, 4, "xref") != 0)
        return false;
    std::size_t at = SkipWhite(s, xref + 4);
    unsigned first = 1, count = 0;
    int used = 0;
    // %n does not count towards sscanf's result, hence the 2; it stores the length of "0 N" so
    // that the entries can be found after it.
    if (std::sscanf(original_.c_str() + at, "%u %u%n", &first, &count, &used) != 2 || first != 0 ||
        count == 0)
        return false;
    at = SkipWhite(s, at + static_cast<std::size_t>(used));
    // Entries of 20 bytes: 10 digits of offset, 5 of generation, 'n' or 'f'.
    if (at + std::size_t{count} * 20 > start)
        return false;
    // Indexed by object number; slot 0 stands for the free object and keeps an empty span.
    spans_.resize(count);
    for (unsigned i = 0; i < count; ++i) {
        const std::string_view entry = s.substr(at + std::size_t{i} * 20, 20);
        if (!IsDigits(entry.substr(0, 10)) || !IsDigits(entry.substr(11, 5)))
            return false;
        const bool free = entry[17] == 'f';
        // Object 0 must be free and every other one in use with generation 0, because Write puts
        // out exactly such a table.
        if (i == 0 ? !free : (free || entry[17] != 'n' || entry.substr(11, 5) != "00000"))
            return false;
        if (i > 0) {
            spans_[i].from = std::strtoull(std::string(entry.substr(0, 10)).c_str(), nullptr, 10);
            // The offset must point at the object's own "N 0 obj"; Object later skips that many
            // characters without looking again.
            if (spans_[i].from >= xref || s.compare(spans_[i].from, Header(i).size(), Header(i)))
                return false;
            order_.push_back(i);
        }
    }
    at = SkipWhite(s, at + std::size_t{count} * 20);
    if (s.compare(at, 7, "trailer") != 0)
        return false;
    at = SkipWhite(s, at + 7);
    const std::size_t trailerEnd = SkipValue(s, at);
    if (trailerEnd == npos || trailerEnd > start)
        return false;
    trailer_ = original_.substr(at, trailerEnd - at);
    std::vector<Entry> entries;
    std::size_t close = 0;
    if (!Entries(trailer_, entries, close) || FindEntry(trailer_, entries, "/Prev"))
        return false; // an earlier table would be lost

    // The table gives only where objects start, so each is taken to end where the next in file
    // order begins, the last at the table. With starts 15 and 300 and the table at 500, the spans
    // are 15 to 300 and 300 to 500.
    std::sort(order_.begin(), order_.end(),
              [this](unsigned a, unsigned b) { return spans_[a].from < spans_[b].from; });
    head_ = order_.empty() ? xref : spans_[order_.front()].from;
    for (std::size_t i = 0; i < order_.size(); ++i) {
        Span& span = spans_[order_[i]];
        span.to = i + 1 < order_.size() ? spans_[order_[i + 1]].from : xref;
        if (span.to == span.from ||
            s.substr(span.from, span.to - span.from).rfind("endobj") == npos)
            return false;
    }
    return true;
}

std::string PdfPatch::Object(unsigned number) const {
    if (number == 0 || number >= spans_.size())
        return {};
    const Span& span = spans_[number];
    if (span.changed)
        return span.body;
    const std::string_view s = std::string_view(original_).substr(span.from, span.to - span.from);
    const std::size_t from = SkipWhite(s, Header(number).size());
    // Searched from the back, since a stream's data may hold the word too. Read has made sure that
    // the span contains one.
    std::size_t to = s.rfind("endobj");
    while (to > from && IsWhite(s[to - 1]))
        --to;
    return std::string(s.substr(from, to - from));
}

// Object 0 and numbers past the table are ignored without a sign to the caller.
void PdfPatch::Replace(unsigned number, std::string body) {
    if (number == 0 || number >= spans_.size())
        return;
    spans_[number].changed = true;
    spans_[number].body = std::move(body);
}

// The new object is not entered in `order_`; Write recognises it by its number. Slot 0 must exist
// already, so a successful Read comes first.
unsigned PdfPatch::Add(std::string body) {
    Span span;
    span.changed = true;
    span.body = std::move(body);
    spans_.push_back(std::move(span));
    return static_cast<unsigned>(spans_.size() - 1);
}

std::string PdfPatch::Write() const {
    std::string out;
    out.reserve(original_.size() + 4096);
    out.append(original_, 0, head_);
    std::vector<std::size_t> offsets(spans_.size(), 0);
    auto write = [&](unsigned number) {
        const Span& span = spans_[number];
        // The offset is noted only after this line end, so that the table points at the first
        // digit of the object's header.
        if (!out.empty() && out.back() != '\n' && out.back() != '\r')
            out += '\n';
        offsets[number] = out.size();
        if (span.changed)
            out += Header(number) + "\n" + span.body + "\nendobj\n";
        else
            out.append(original_, span.from, span.to - span.from);
    };
    for (unsigned number : order_)
        write(number);
    // Read put every object but 0 into `order_`, so higher numbers are the added ones: a table of
    // 10 gives 9 in order, and additions start at 10.
    for (auto number = static_cast<unsigned>(order_.size() + 1); number < spans_.size(); ++number)
        write(number);
    if (out.back() != '\n' && out.back() != '\r')
        out += '\n';

    const std::size_t xref = out.size();
    // Each entry must be exactly 20 bytes: 10 digits, a space, 5 digits, a space, the letter and a
    // two-byte line end.
    out += "xref\n0 " + std::to_string(spans_.size()) + "\n0000000000 65535 f\r\n";
    for (std::size_t i = 1; i < spans_.size(); ++i) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010llu 00000 n\r\n",
                      static_cast<unsigned long long>(offsets[i]));
        out += entry;
    }
    // Works on a copy, so Write leaves the object as it was and can be called again after further
    // changes.
    std::string trailer = trailer_;
    SetDictValue(trailer, "/Size", std::to_string(spans_.size()));
    out += "trailer\n" + trailer + "\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// The result does not tell an absent key from an object without a dictionary: both give an empty
// string.
std::string DictValue(std::string_view object, std::string_view key) {
    std::vector<Entry> entries;
    std::size_t close = 0;
    if (!Entries(object, entries, close))
        return {};
    const Entry* entry = FindEntry(object, entries, key);
    return entry ? std::string(object.substr(entry->value, entry->valueEnd - entry->value))
                 : std::string();
}

bool SetDictValue(std::string& object, std::string_view key, std::string_view value) {
    std::vector<Entry> entries;
    std::size_t close = 0;
    if (!Entries(object, entries, close))
        return false;
    if (const Entry* entry = FindEntry(object, entries, key)) {
        object.replace(entry->value, entry->valueEnd - entry->value, value);
        return true;
    }
    // A new entry goes right before the closing ">>", on its own line: "<</A 1>>" with /B set to 2
    // becomes "<</A 1", "/B 2" and ">>" on three lines.
    std::string line = close > 0 && IsWhite(object[close - 1]) ? "" : "\n";
    line.append(key).append(" ").append(value).append("\n");
    object.insert(close, line);
    return true;
}

unsigned ReferenceOf(std::string_view value) {
    const std::size_t from = SkipWhite(value, 0);
    const std::size_t end = SkipEntryValue(value, from);
    // SkipEntryValue goes further than SkipValue only for a full reference, so equal ends mean a
    // single object. Text after the reference also gives 0.
    if (end == npos || SkipWhite(value, end) != value.size() || SkipValue(value, from) == end)
        return 0; // not three parts: a plain number, or anything else
    // The view need not end in a zero, but strtoul stops at the separator that must follow the
    // first number. The generation is not looked at.
    const unsigned long number = std::strtoul(value.data() + from, nullptr, 10);
    return number < 0x7FFFFFFF ? static_cast<unsigned>(number) : 0;
}

std::string ReferenceTo(unsigned number) {
    return std::to_string(number) + " 0 R";
}

std::string NameOf(std::string_view value) {
    if (value.empty() || value[0] != '/' || SkipValue(value, 0) != value.size())
        return {};
    std::string name;
    for (std::size_t i = 1; i < value.size(); ++i) {
        auto hex = [&](std::size_t at) {
            return at < value.size() && std::isxdigit(static_cast<unsigned char>(value[at]));
        };
        // A '#' without two hexadecimal digits after it is kept as an ordinary character.
        if (value[i] == '#' && hex(i + 1) && hex(i + 2)) {
            name += static_cast<char>(std::stoi(std::string(value.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            name += value[i];
        }
    }
    return name;
}

std::string StreamObject(std::string_view entries, std::string_view data) {
    std::string body = "<<\n";
    if (!entries.empty())
        body.append(entries).append("\n");
    // /Length counts the data alone; the line ends after "stream" and before "endstream" are not
    // part of it.
    body += "/Length " + std::to_string(data.size()) + "\n>>\nstream\r\n";
    body.append(data);
    return body + "\r\nendstream";
}

} // namespace dazod8o
