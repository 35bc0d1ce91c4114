// Changes to a PDF after libharu has saved it, for what libharu cannot be
// told to write: objects replaced or added and entries set in dictionaries,
// the file then laid out anew with its cross-reference table to match.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dazod8o {

// A saved PDF of the form libharu writes: one cross-reference table of
// objects 0..N-1 in use with generation 0, each "N 0 obj" ... "endobj",
// and one trailer.
class PdfPatch {
public:
    // False when `pdf` is not of that form.
    bool Read(std::string pdf);

    // Objects in the table, the free object 0 included (the trailer's /Size).
    unsigned Size() const { return static_cast<unsigned>(spans_.size()); }
    // What lies between "N 0 obj" and "endobj", without the line ends next
    // to them; empty for 0 and numbers past the table.
    std::string Object(unsigned number) const;
    // Gives the object a new body (the dictionary of a stream object may
    // change; its data and /Length must still agree).
    void Replace(unsigned number, std::string body);
    // A new object, numbered after all others; its number.
    unsigned Add(std::string body);

    // The trailer's dictionary; its /Size is written to match.
    std::string& Trailer() { return trailer_; }

    // The file with the changes: unchanged objects byte for byte, changed
    // ones where they were, new ones after, then the table and trailer.
    std::string Write() const;

private:
    struct Span {
        std::size_t from = 0, to = 0; // the object's bytes in `original_`
        bool changed = false;
        std::string body;
    };
    std::string original_;
    std::size_t head_ = 0; // the header's bytes, before the first object
    std::vector<Span> spans_;
    std::vector<unsigned> order_; // objects 1.. as they lie in the file
    std::string trailer_;
};

// The value of `key` ("/Type") in the dictionary that `object` begins with,
// as written ("/Font", "12 0 R", "[ 1 2 ]"); empty when it has none.
std::string DictValue(std::string_view object, std::string_view key);
// Sets `key` to `value` in the dictionary that `object` begins with,
// replacing a value it had; false when `object` begins with no dictionary.
bool SetDictValue(std::string& object, std::string_view key, std::string_view value);
// The object that a value "12 0 R" refers to; 0 for any other value.
unsigned ReferenceOf(std::string_view value);
// "12 0 R".
std::string ReferenceTo(unsigned number);
// A name's text, its #xx escapes read ("/A#20B" gives "A B"); empty for a
// value that is no name.
std::string NameOf(std::string_view value);
// The body of a stream object holding `data` unfiltered, with the
// dictionary entries `entries` ("/Type /Metadata" or empty) and /Length.
std::string StreamObject(std::string_view entries, std::string_view data);

} // namespace dazod8o
