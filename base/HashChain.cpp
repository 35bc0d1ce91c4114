#include "base/HashChain.h"

#include "base/InputFile.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <fstream>
#include <limits>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace dazod8o {

const char* const kChainExtension = ".lancuch";

namespace {

constexpr std::string_view kHeaderStart = "dazod8o-lancuch 1 ";
constexpr std::string_view kRecordsStart = "rekordy ";
constexpr std::string_view kFromStart = "od ";
constexpr std::size_t kHexDigits = 64;
constexpr std::size_t kFieldsPerRow = 10;
// Files are read this much at a time.
constexpr std::size_t kBlock = std::size_t{1} << 20;
// No field or line the program writes comes near this: a longer one is kept
// only in part and never fits, so a few records' worth of memory is enough.
constexpr std::size_t kLongestAtom = std::size_t{64} << 10;
// A record may hold up to this many terminators of its own (a ";" inside a
// field, a line end inside a quoted CSV field): the chain says where it ends.
constexpr std::size_t kExtraAtoms = 16;
constexpr std::size_t kLongestChainLine = 8192;

std::string_view BytesOf(const Sha256Digest& digest) {
    return {reinterpret_cast<const char*>(digest.data()), digest.size()};
}

const char* RecordsName(ChainRecords records) {
    switch (records) {
    case ChainRecords::Lines:
        return "linie";
    case ChainRecords::Rows:
        return "wiersze";
    case ChainRecords::RowsAndTimes:
        return "wiersze+czasy";
    }
    return "linie";
}

// A record is made of "atoms", each ended by this byte: lines, or fields.
char Terminator(ChainRecords records) {
    return records == ChainRecords::Lines ? '\n' : ';';
}

std::size_t AtomsPerRecord(ChainRecords records) {
    return records == ChainRecords::Lines ? 1 : kFieldsPerRow;
}

// Lines of the file that unchained atoms make: a row counts whole even when
// cut short.
std::uint64_t LinesOfAtoms(ChainRecords records, std::uint64_t atoms) {
    const std::uint64_t per = AtomsPerRecord(records);
    return (atoms + per - 1) / per;
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

bool ReadNumber(std::string_view& text, std::uint64_t& number) {
    std::size_t digits = 0;
    number = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        if (digits == 19)
            return false; // beyond any file's size
        number = number * 10 + static_cast<std::uint64_t>(text[digits] - '0');
        ++digits;
    }
    text.remove_prefix(digits);
    return digits > 0;
}

enum class LineKind { Hash, CutHash, From, Other };

struct ChainLine {
    LineKind kind = LineKind::Other;
    Sha256Digest hash{};
    std::uint64_t byte = 0, timesByte = 0;
};

ChainLine ParseChainLine(std::string_view line, ChainRecords records) {
    ChainLine parsed;
    if (line.size() == kHexDigits && DigestFromHex(line, parsed.hash)) {
        parsed.kind = LineKind::Hash;
    } else if (!line.empty() && line.size() < kHexDigits &&
               std::all_of(line.begin(), line.end(), IsHexDigit)) {
        parsed.kind = LineKind::CutHash;
    } else if (line.substr(0, kFromStart.size()) == kFromStart) {
        std::string_view rest = line.substr(kFromStart.size());
        bool ok = ReadNumber(rest, parsed.byte);
        if (ok && records == ChainRecords::RowsAndTimes) {
            ok = !rest.empty() && rest.front() == ' ';
            rest.remove_prefix(ok ? 1 : 0);
            ok = ok && ReadNumber(rest, parsed.timesByte);
        }
        if (ok && rest.empty())
            parsed.kind = LineKind::From;
    }
    return parsed;
}

bool ParseHeader(std::string_view line, Sha256Digest& previous, std::string& continues) {
    if (line.substr(0, kHeaderStart.size()) != kHeaderStart)
        return false;
    line.remove_prefix(kHeaderStart.size());
    if (line.size() < kHexDigits + 2 || line[kHexDigits] != ' ' ||
        !DigestFromHex(line.substr(0, kHexDigits), previous))
        return false;
    const std::string_view name = line.substr(kHexDigits + 1);
    continues = name == "-" ? std::string() : std::string(name);
    return true;
}

bool ParseRecordsLine(std::string_view line, ChainRecords& records) {
    for (const ChainRecords kind :
         {ChainRecords::Lines, ChainRecords::Rows, ChainRecords::RowsAndTimes})
        if (line.substr(0, kRecordsStart.size()) == kRecordsStart &&
            line.substr(kRecordsStart.size()) == RecordsName(kind)) {
            records = kind;
            return true;
        }
    return false;
}

bool IsRegular(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(fs::status(path, error));
}

std::uint64_t SizeOf(const fs::path& path) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    return error ? 0 : static_cast<std::uint64_t>(size);
}

// Up to `want` bytes at the end of a regular file, and its size.
bool ReadEnd(const fs::path& path, std::uint64_t want, std::string& bytes, std::uint64_t& size) {
    bytes.clear();
    size = 0;
    if (!IsRegular(path))
        return false;
    std::ifstream in(path, std::ios::binary);
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    if (!in || end < 0)
        return false;
    size = static_cast<std::uint64_t>(end);
    const std::uint64_t count = std::min(size, want);
    in.seekg(static_cast<std::streamoff>(size - count));
    bytes.resize(static_cast<std::size_t>(count));
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    return static_cast<std::uint64_t>(in.gcount()) == count;
}

// The lines of a file from its last to its first, a block at a time.
class LinesFromTheEnd {
public:
    explicit LinesFromTheEnd(const fs::path& path) : in_(path, std::ios::binary) {
        in_.seekg(0, std::ios::end);
        const std::streamoff end = in_.tellg();
        ok_ = in_ && end >= 0;
        pos_ = ok_ ? static_cast<std::uint64_t>(end) : 0;
    }
    bool Ok() const { return ok_; }
    // The line before those given so far, without its "\n", and the byte it
    // begins at. The first call gives what follows the last "\n" (empty when
    // the file ends in one). A line too long for a chain's comes back in part.
    bool Previous(std::string& line, std::uint64_t& start) {
        for (;;) {
            const std::size_t end = buffer_.rfind('\n');
            if (end != std::string::npos) {
                line.assign(buffer_, end + 1, std::string::npos);
                start = pos_ + end + 1;
                buffer_.resize(end);
                return true;
            }
            if (pos_ == 0 || buffer_.size() > kLongestChainLine) {
                if (done_)
                    return false;
                done_ = pos_ == 0;
                line = std::move(buffer_);
                buffer_.clear();
                start = pos_;
                return true;
            }
            const std::uint64_t chunk = std::min<std::uint64_t>(pos_, std::uint64_t{64} << 10);
            pos_ -= chunk;
            std::string before(static_cast<std::size_t>(chunk), '\0');
            in_.seekg(static_cast<std::streamoff>(pos_));
            in_.read(before.data(), static_cast<std::streamsize>(chunk));
            if (static_cast<std::uint64_t>(in_.gcount()) != chunk) {
                ok_ = false;
                return false;
            }
            buffer_.insert(0, before);
        }
    }

private:
    std::ifstream in_;
    std::uint64_t pos_ = 0; // the file's bytes before buffer_
    std::string buffer_;
    bool ok_ = false, done_ = false;
};

// What a writer needs of an existing chain, read from its two ends.
struct ChainEnd {
    bool whole = false; // a chain, as far as read
    ChainRecords records = ChainRecords::Lines;
    bool cut = false;     // its last line is a write cut short
    bool lineEnd = false; // its last byte is "\n"
    // Where the last section's records begin (an "od" line's bytes; 0 for the
    // header's own section), how many hashes it holds (0, 1, 2 for more), its
    // last hash (h_0 or the hash before it when none) and the one before.
    std::uint64_t from = 0, timesFrom = 0;
    int hashes = 0;
    Sha256Digest last{}, beforeLast{};
};

ChainEnd ReadChainEnd(const fs::path& chain) {
    ChainEnd end;
    if (!IsRegular(chain))
        return end;
    Sha256Digest previous{};
    std::uint64_t headEnd = 0; // the byte after the records' line
    {
        std::ifstream in(chain, std::ios::binary);
        std::string head(2 * kLongestChainLine, '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        head.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
        const std::size_t first = head.find('\n');
        const std::size_t second = first == std::string::npos ? first : head.find('\n', first + 1);
        std::string continues;
        if (second == std::string::npos ||
            !ParseHeader(std::string_view(head).substr(0, first), previous, continues) ||
            !ParseRecordsLine(std::string_view(head).substr(first + 1, second - first - 1),
                              end.records))
            return end;
        headEnd = second + 1;
    }
    LinesFromTheEnd lines(chain);
    std::string line;
    std::uint64_t start = 0;
    if (!lines.Previous(line, start))
        return end;
    const bool withTimes = end.records == ChainRecords::RowsAndTimes;
    end.lineEnd = line.empty();
    // A last line without its "\n", or a hash cut short: a crash's. Only hex
    // digits can be ended and followed by an "od" line.
    if (!line.empty()) {
        if (!std::all_of(line.begin(), line.end(), IsHexDigit) || line.size() >= kHexDigits)
            return end;
        end.cut = true;
    }
    bool inSection = true;        // still in the last section, walking back
    bool laterIsFromOrEnd = true; // what follows this line: an "od" line, or nothing
    bool found = false;
    while (!found && lines.Previous(line, start) && start >= headEnd) {
        const ChainLine parsed = ParseChainLine(line, end.records);
        switch (parsed.kind) {
        case LineKind::Hash:
            if (inSection && end.hashes == 0) {
                end.last = parsed.hash;
                end.hashes = 1;
            } else if (inSection && end.hashes == 1) {
                end.beforeLast = parsed.hash;
                end.hashes = 2;
                found = true;
            } else {
                (end.hashes == 0 ? end.last : end.beforeLast) = parsed.hash;
                found = true;
            }
            break;
        case LineKind::CutHash:
            if (!laterIsFromOrEnd || end.cut)
                return end;
            end.cut = end.cut || (inSection && end.hashes == 0);
            break;
        case LineKind::From:
            if (inSection) {
                inSection = false;
                end.from = parsed.byte;
                end.timesFrom = withTimes ? parsed.timesByte : 0;
            }
            break;
        case LineKind::Other:
            return end;
        }
        laterIsFromOrEnd = parsed.kind == LineKind::From;
    }
    if (!lines.Ok())
        return end;
    if (!found)
        (end.hashes == 0 ? end.last : end.beforeLast) = previous; // back at the header
    end.whole = true;
    return end;
}

// Whether the file's last record (with its time) is the one `last` chains
// after `before`: its last few atoms, read from its end.
bool EndsWithRecord(const fs::path& file, ChainRecords records, const Sha256Digest& before,
                    const Sha256Digest& last) {
    const char terminator = Terminator(records);
    const std::size_t least = AtomsPerRecord(records);
    std::string tail;
    std::uint64_t size = 0;
    if (!ReadEnd(file, (least + kExtraAtoms + 1) * kLongestAtom, tail, size) || tail.empty() ||
        tail.back() != terminator)
        return false;
    const bool wholeFile = tail.size() == size;
    std::string time;
    if (records == ChainRecords::RowsAndTimes) {
        std::uint64_t timesSize = 0;
        if (!ReadEnd(ChainTimesPathOf(file), kLongestAtom, time, timesSize) || time.empty() ||
            time.back() != '\n')
            return false;
        const std::size_t before =
            time.size() >= 2 ? time.rfind('\n', time.size() - 2) : std::string::npos;
        if (before == std::string::npos && time.size() != timesSize)
            return false; // a line longer than any time
        time.erase(0, before == std::string::npos ? 0 : before + 1);
        time.assign(std::string(ChainRecordOfLine(time)));
    }
    std::size_t end = tail.size(); // the atom taken last ends here
    for (std::size_t atoms = 1; atoms <= least + kExtraAtoms; ++atoms) {
        const std::size_t previous = end >= 2 ? tail.rfind(terminator, end - 2) : std::string::npos;
        if (previous == std::string::npos && !wholeFile)
            return false; // it may begin before what was read
        const std::size_t start = previous == std::string::npos ? 0 : previous + 1;
        if (atoms >= least) {
            std::string_view record = std::string_view(tail).substr(start);
            if (records == ChainRecords::Lines)
                record = ChainRecordOfLine(record);
            Sha256 hash;
            hash.Update(BytesOf(before));
            hash.Update(record);
            if (records == ChainRecords::RowsAndTimes) {
                hash.Update("\n");
                hash.Update(time);
            }
            if (hash.Finish() == last)
                return true;
        }
        if (previous == std::string::npos)
            return false;
        end = start;
    }
    return false;
}

// The checker's side --------------------------------------------------------

// A terminator-ended piece of a file: a line or a field.
struct Atom {
    std::string bytes;         // with its terminator, at most kLongestAtom of them
    bool whole = true;         // false: longer than kept, never part of a record
    std::uint8_t endBytes = 0; // its terminator's: 1, 2 for "\r\n", 0 for none
    std::uint64_t size = 0;    // in the file
};

// A file read in large blocks and cut into atoms.
class AtomStream {
public:
    AtomStream(InputFile& file, char terminator)
        : file_(file), terminator_(terminator), block_(new char[kBlock]) {}

    // The next atom, never reaching past byte `limit`; false when none is
    // left before it or the file fails (Failed()).
    bool Next(Atom& atom, std::uint64_t limit) {
        atom.bytes.clear();
        atom.whole = true;
        atom.endBytes = 0;
        atom.size = 0;
        char last = 0;
        while (position_ < limit) {
            if (at_ == size_ && !Fill())
                break;
            const std::size_t room =
                static_cast<std::size_t>(std::min<std::uint64_t>(size_ - at_, limit - position_));
            const char* from = block_.get() + at_;
            const void* found = std::memchr(from, terminator_, room);
            const std::size_t count =
                found ? static_cast<std::size_t>(static_cast<const char*>(found) - from) + 1 : room;
            const std::size_t kept = std::min(count, kLongestAtom - atom.bytes.size());
            atom.bytes.append(from, kept);
            atom.whole = atom.whole && kept == count;
            if (found)
                atom.endBytes =
                    terminator_ == '\n' && (count >= 2 ? from[count - 2] : last) == '\r' ? 2 : 1;
            last = from[count - 1];
            at_ += count;
            position_ += count;
            atom.size += count;
            if (found)
                return true;
        }
        return atom.size > 0;
    }
    std::uint64_t Position() const { return position_; }
    bool Failed() const { return failed_; }
    const std::string& Problem() const { return file_.Problem(); }

private:
    bool Fill() {
        const std::ptrdiff_t count = file_.Read(block_.get(), kBlock);
        failed_ = failed_ || count < 0;
        at_ = 0;
        size_ = count > 0 ? static_cast<std::size_t>(count) : 0;
        return size_ > 0;
    }

    InputFile& file_;
    const char terminator_;
    std::unique_ptr<char[]> block_;
    std::size_t at_ = 0, size_ = 0;
    std::uint64_t position_ = 0; // bytes handed out
    bool failed_ = false;
};

// The atoms read ahead of what is settled, with their buffers kept for reuse.
class AtomWindow {
public:
    explicit AtomWindow(AtomStream& stream) : stream_(stream) {}
    // At least `count` atoms ahead, when the file has them.
    bool Ensure(std::size_t count) {
        while (atoms_.size() < count) {
            Atom atom;
            if (!spare_.empty()) {
                atom = std::move(spare_.back());
                spare_.pop_back();
            }
            if (!stream_.Next(atom, std::numeric_limits<std::uint64_t>::max()))
                return false;
            atoms_.push_back(std::move(atom));
        }
        return true;
    }
    const Atom& operator[](std::size_t i) const { return atoms_[i]; }
    std::size_t Size() const { return atoms_.size(); }
    void Drop(std::size_t count) {
        for (; count > 0 && !atoms_.empty(); --count) {
            spare_.push_back(std::move(atoms_.front()));
            atoms_.pop_front();
        }
    }
    // The byte after the atoms settled.
    std::uint64_t Settled() const {
        std::uint64_t ahead = 0;
        for (const Atom& atom : atoms_)
            ahead += atom.size;
        return stream_.Position() - ahead;
    }
    // Drops the atoms up to byte `byte`: how many there were, and whether the
    // file reached that far.
    std::uint64_t SkipTo(std::uint64_t byte, bool& reached) {
        std::uint64_t count = 0;
        while (!atoms_.empty() && Settled() < byte) {
            Drop(1);
            ++count;
        }
        Atom atom;
        while (stream_.Next(atom, byte))
            ++count;
        reached = stream_.Position() >= byte;
        return count;
    }

private:
    AtomStream& stream_;
    std::deque<Atom> atoms_;
    std::vector<Atom> spare_;
};

// The chain's lines as hashes and "od" lines, one looked at ahead.
class ChainItems {
public:
    struct Item {
        enum Kind { Hash, From, End, Bad, Failed } kind = End;
        ChainLine line;
    };

    ChainItems(InputFile& file, ChainRecords records) : file_(file), records_(records) {}

    // The header's two lines; false, with Bad or Failed, when they are not.
    bool Header(Sha256Digest& previous, std::string& continues, ChainRecords& records) {
        std::string line;
        Line got = ReadLine(line);
        if (got == Line::Whole && ParseHeader(line, previous, continues)) {
            got = ReadLine(line);
            if (got == Line::Whole && ParseRecordsLine(line, records)) {
                records_ = records;
                return true;
            }
        }
        badLine_ = number_ + (got == Line::End ? 1 : 0); // a line cut short is one too
        return false;
    }
    Item Next() {
        if (peeked_) {
            peeked_ = false;
            return ahead_;
        }
        return Read();
    }
    const Item& Peek() {
        if (!peeked_) {
            ahead_ = Read();
            peeked_ = true;
        }
        return ahead_;
    }
    std::uint64_t BadLine() const { return badLine_; }
    // The line read last is not what the chain may hold there.
    void MarkBad() { badLine_ = number_; }
    bool ReadFailed() const { return failed_; }
    // Of the hashes read so far, peeked ones too.
    std::uint64_t Hashes() const { return hashes_; }
    const Sha256Digest& LastHash() const { return lastHash_; }

private:
    enum class Line { Whole, End, TooLong, Failed };

    Item Read() {
        Item item;
        std::string line;
        for (bool cut = false;;) {
            const Line got = ReadLine(line);
            if (got == Line::End)
                return item; // a last line without its "\n" is an unfinished write
            if (got != Line::Whole) {
                item.kind = got == Line::Failed ? Item::Failed : Item::Bad;
                badLine_ = number_;
                return item;
            }
            item.line = ParseChainLine(line, records_);
            if (item.line.kind == LineKind::CutHash && !cut) {
                cut = true; // fine last, or before an "od" line
                badLine_ = number_;
                continue;
            }
            if (item.line.kind == LineKind::Hash && !cut) {
                item.kind = Item::Hash;
                ++hashes_;
                lastHash_ = item.line.hash;
            } else if (item.line.kind == LineKind::From) {
                item.kind = Item::From;
            } else {
                item.kind = Item::Bad;
                if (!cut)
                    badLine_ = number_;
            }
            return item;
        }
    }

    Line ReadLine(std::string& line) {
        line.clear();
        for (;;) {
            if (at_ == size_) {
                const std::ptrdiff_t count = file_.Read(block_, sizeof block_);
                if (count < 0) {
                    failed_ = true;
                    return Line::Failed;
                }
                at_ = 0;
                size_ = static_cast<std::size_t>(count);
                if (size_ == 0)
                    return Line::End;
            }
            const char* from = block_ + at_;
            const void* found = std::memchr(from, '\n', size_ - at_);
            const std::size_t count =
                found ? static_cast<std::size_t>(static_cast<const char*>(found) - from)
                      : size_ - at_;
            line.append(from, count);
            at_ += count + (found ? 1 : 0);
            if (line.size() > kLongestChainLine) {
                ++number_;
                return Line::TooLong;
            }
            if (found) {
                ++number_;
                return Line::Whole;
            }
        }
    }

    InputFile& file_;
    ChainRecords records_;
    char block_[64 << 10];
    std::size_t at_ = 0, size_ = 0;
    std::uint64_t number_ = 0, badLine_ = 0, hashes_ = 0;
    Sha256Digest lastHash_{};
    bool failed_ = false, peeked_ = false;
    Item ahead_;
};

class Checker {
public:
    Checker(ChainRecords records, InputFile& file, InputFile* times, ChainItems& items)
        : records_(records), least_(AtomsPerRecord(records)),
          dataStream_(file, Terminator(records)), data_(dataStream_), items_(items) {
        if (times) {
            timesStream_ = std::make_unique<AtomStream>(*times, '\n');
            times_ = std::make_unique<AtomWindow>(*timesStream_);
        }
    }

    void Run(ChainCheck& check) {
        Sha256Digest previous = check.previous;
        std::uint64_t line = 1;
        bool chained = false; // a hash or an "od" line seen
        for (;;) {
            const ChainItems::Item item = items_.Next();
            if (Failed(check))
                return;
            switch (item.kind) {
            case ChainItems::Item::Bad:
            case ChainItems::Item::Failed:
                return; // said by the caller
            case ChainItems::Item::End: {
                const bool more = data_.Ensure(1) || (times_ && times_->Ensure(1));
                if (Failed(check))
                    return;
                Say(check, more ? ChainState::Unchained : ChainState::Intact, line);
                return;
            }
            case ChainItems::Item::From: {
                bool reached = true, timesReached = true;
                if (item.line.byte < data_.Settled() ||
                    (times_ && item.line.timesByte < times_->Settled())) {
                    items_.MarkBad(); // an "od" line behind what was chained
                    check.state = ChainState::BadChain;
                    return;
                }
                const std::uint64_t atoms = data_.SkipTo(item.line.byte, reached);
                if (times_)
                    times_->SkipTo(item.line.timesByte, timesReached);
                if (Failed(check))
                    return;
                const std::uint64_t lines = LinesOfAtoms(records_, atoms);
                if (!reached || !timesReached) {
                    Say(check, ChainState::TruncatedEnd, line + lines);
                    return;
                }
                if (lines > 0 && chained) {
                    Say(check, ChainState::Unchained, line, line + lines - 1);
                    return;
                }
                line += lines;
                if (!chained)
                    check.firstLine = line; // an older version's lines before
                chained = true;
                continue;
            }
            case ChainItems::Item::Hash:
                break;
            }
            chained = true;
            const std::size_t atoms = Fits(previous, 0, 0, item.line.hash);
            if (Failed(check))
                return;
            if (atoms == 0) {
                Classify(check, previous, item.line.hash, line);
                return;
            }
            data_.Drop(atoms);
            if (times_)
                times_->Drop(1);
            previous = item.line.hash;
            line += records_ == ChainRecords::Lines ? atoms : 1;
        }
    }

private:
    // The atoms from `at` that make the record `expected` chains after
    // `previous`, with the time at `timeAt`: how many, 0 when none do.
    std::size_t Fits(const Sha256Digest& previous, std::size_t at, std::size_t timeAt,
                     const Sha256Digest& expected) {
        if (times_ && (!times_->Ensure(timeAt + 1) || !(*times_)[timeAt].whole))
            return 0;
        if (!data_.Ensure(at + least_))
            return 0;
        for (std::size_t i = at; i < at + least_; ++i)
            if (!data_[i].whole)
                return 0;
        for (std::size_t count = least_; count <= least_ + kExtraAtoms; ++count) {
            if (!data_.Ensure(at + count) || !data_[at + count - 1].whole)
                return 0;
            hash_.Update(BytesOf(previous));
            for (std::size_t i = at; i < at + count; ++i) {
                const Atom& atom = data_[i];
                const std::size_t dropped =
                    records_ == ChainRecords::Lines && i + 1 == at + count ? atom.endBytes : 0;
                hash_.Update(std::string_view(atom.bytes).substr(0, atom.bytes.size() - dropped));
            }
            if (times_) {
                const Atom& time = (*times_)[timeAt];
                hash_.Update("\n");
                hash_.Update(
                    std::string_view(time.bytes).substr(0, time.bytes.size() - time.endBytes));
            }
            if (hash_.Finish() == expected)
                return count;
        }
        return 0;
    }

    // The first record that does not fit, at `line`: what became of it.
    void Classify(ChainCheck& check, const Sha256Digest& previous, const Sha256Digest& expected,
                  std::uint64_t line) {
        if (!data_.Ensure(1)) {
            if (!Failed(check))
                Say(check, ChainState::TruncatedEnd, line);
            return;
        }
        const ChainItems::Item& after = items_.Peek();
        const bool hasNext = after.kind == ChainItems::Item::Hash;
        const Sha256Digest next = after.line.hash;
        // The file's record after this one is the chain's at `line`.
        const bool nextFits = Fits(previous, least_, 1, expected) > 0;
        const std::size_t thisFitsNext = hasNext ? Fits(expected, 0, 0, next) : 0;
        if (Failed(check))
            return;
        if (nextFits && thisFitsNext > 0)
            Say(check, ChainState::Swapped, line,
                line + (records_ == ChainRecords::Lines ? thisFitsNext : 1));
        else if (nextFits)
            Say(check, ChainState::Inserted, line);
        else if (thisFitsNext > 0)
            Say(check, ChainState::Removed, line);
        else if (CutAtTheEnd())
            Say(check, ChainState::TruncatedEnd, line);
        else
            Say(check, ChainState::Changed, line);
    }

    // The record at hand is the file's last and ends before its terminators.
    bool CutAtTheEnd() {
        const bool allThere = data_.Ensure(least_);
        const std::size_t last = std::min(data_.Size(), least_) - 1;
        return (!allThere || data_[last].endBytes == 0) && !data_.Ensure(last + 2);
    }

    bool Failed(ChainCheck& check) {
        const AtomStream* failed = dataStream_.Failed()                     ? &dataStream_
                                   : timesStream_ && timesStream_->Failed() ? timesStream_.get()
                                                                            : nullptr;
        if (!failed)
            return false;
        check.state = ChainState::Unreadable;
        check.problem = failed->Problem();
        return true;
    }

    static void Say(ChainCheck& check, ChainState state, std::uint64_t line,
                    std::uint64_t otherLine = 0) {
        check.state = state;
        check.line = state == ChainState::Intact ? 0 : line;
        check.otherLine = otherLine;
    }

    const ChainRecords records_;
    const std::size_t least_;
    AtomStream dataStream_;
    AtomWindow data_;
    std::unique_ptr<AtomStream> timesStream_;
    std::unique_ptr<AtomWindow> times_;
    ChainItems& items_;
    Sha256 hash_;
};

} // namespace

fs::path ChainPathOf(const fs::path& file) {
    fs::path chain = file;
    chain += kChainExtension;
    return chain;
}

fs::path ChainTimesPathOf(const fs::path& recording) {
    fs::path times = recording;
    return times.replace_extension(".czasy");
}

std::string_view ChainRecordOfLine(std::string_view line) {
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

Sha256Digest ChainHash(const Sha256Digest& previous, std::string_view record) {
    Sha256 hash;
    hash.Update(BytesOf(previous));
    hash.Update(record);
    return hash.Finish();
}

bool DigestFromHex(std::string_view hex, Sha256Digest& digest) {
    if (hex.size() != kHexDigits || !std::all_of(hex.begin(), hex.end(), IsHexDigit))
        return false;
    const auto value = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    for (std::size_t i = 0; i < digest.size(); ++i)
        digest[i] = static_cast<std::uint8_t>(value(hex[2 * i]) << 4 | value(hex[2 * i + 1]));
    return true;
}

void ChainAppender::Begin(ChainRecords records, const Sha256Digest& previous,
                          std::string_view continues, std::string& out) {
    records_ = records;
    last_ = previous;
    out += kHeaderStart;
    out += DigestHex(previous);
    out += ' ';
    if (continues.empty())
        out += '-';
    for (const char c : continues) // one line, whatever the name holds
        out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    out += '\n';
    out += kRecordsStart;
    out += RecordsName(records);
    out += '\n';
}

void ChainAppender::From(std::uint64_t fileByte, std::uint64_t timesByte, std::string& out) {
    out += kFromStart;
    out += std::to_string(fileByte);
    if (records_ == ChainRecords::RowsAndTimes) {
        out += ' ';
        out += std::to_string(timesByte);
    }
    out += '\n';
}

void ChainAppender::Add(std::string_view record, std::string& out) {
    last_ = ChainHash(last_, record);
    out += DigestHex(last_);
    out += '\n';
}

void ChainAppender::Add(std::string_view row, std::string_view time, std::string& out) {
    Sha256 hash;
    hash.Update(BytesOf(last_));
    hash.Update(row);
    hash.Update("\n");
    hash.Update(time);
    last_ = hash.Finish();
    out += DigestHex(last_);
    out += '\n';
}

ChainAppender::Resumption ChainAppender::Resume(const fs::path& file, ChainRecords records,
                                                std::uint64_t fileByte, std::uint64_t timesByte,
                                                std::string& out) {
    Resumption result;
    const fs::path chain = ChainPathOf(file);
    const bool withTimes = records == ChainRecords::RowsAndTimes;
    const std::uint64_t size = SizeOf(file);
    const std::uint64_t timesSize = withTimes ? SizeOf(ChainTimesPathOf(file)) : 0;
    const auto anew = [&] {
        Begin(records, Sha256Digest{}, "", out);
        if (fileByte > 0 || timesByte > 0)
            From(fileByte, timesByte, out);
        result.how = Resumed::Anew;
        return result;
    };
    std::error_code error;
    const fs::file_status status = fs::symlink_status(chain, error);
    if (!fs::exists(status) || (IsRegular(chain) && SizeOf(chain) == 0))
        return anew(); // none, or one whose first write never happened

    const ChainEnd end = ReadChainEnd(chain);
    const bool usable = end.whole && end.records == records;
    if (usable && !end.cut) {
        bool continues;
        if (end.hashes == 0)
            continues = size == end.from && fileByte == end.from &&
                        (!withTimes || (timesSize == end.timesFrom && timesByte == end.timesFrom));
        else
            continues = fileByte == size && (!withTimes || timesByte == timesSize) &&
                        EndsWithRecord(file, records, end.beforeLast, end.last);
        if (continues) {
            records_ = records;
            last_ = end.last;
            result.how = Resumed::Continued;
            return result;
        }
    }
    // A chain of records the file no longer has at all, or no chain: kept
    // aside for whoever wants to look, and a new one begins.
    const bool emptied = size == 0 && (!withTimes || timesSize == 0);
    if (!usable || emptied) {
        for (int n = 1;; ++n) {
            fs::path aside = chain;
            aside += "." + std::to_string(n);
            if (fs::exists(fs::symlink_status(aside, error)))
                continue;
            fs::rename(chain, aside, error);
            if (error) {
                result.ok = false;
                result.error = error.value();
                return result;
            }
            result.setAside = aside;
            break;
        }
        return anew();
    }
    records_ = records;
    last_ = end.last;
    if (!end.lineEnd)
        out += '\n'; // ends a hash a crash cut short
    From(fileByte, timesByte, out);
    result.how = Resumed::FromHere;
    return result;
}

ChainCheck CheckChain(const fs::path& file) {
    ChainCheck check;
    const fs::path chainPath = ChainPathOf(file);
    InputFile base, chain, times;
    std::error_code error;
    if (!fs::exists(fs::symlink_status(chainPath, error))) {
        check.state =
            OpenInputFile(file, base, check.problem) ? ChainState::NoChain : ChainState::Unreadable;
        return check;
    }
    if (!OpenInputFile(chainPath, chain, check.problem) ||
        !OpenInputFile(file, base, check.problem))
        return check; // Unreadable
    check.problem.clear();
    ChainRecords records = ChainRecords::Lines;
    ChainItems items(chain, records);
    const auto bad = [&] {
        if (items.ReadFailed()) {
            check.state = ChainState::Unreadable;
            check.problem = chain.Problem();
        } else {
            check.state = ChainState::BadChain;
            check.problem = "plik " + chainPath.filename().u8string() + ", wiersz " +
                            std::to_string(items.BadLine());
        }
    };
    if (!items.Header(check.previous, check.continues, records)) {
        bad();
        return check;
    }
    if (records == ChainRecords::RowsAndTimes &&
        !OpenInputFile(ChainTimesPathOf(file), times, check.problem))
        return check;
    {
        Checker checker(records, base, records == ChainRecords::RowsAndTimes ? &times : nullptr,
                        items);
        checker.Run(check);
    }
    if (check.state == ChainState::BadChain || check.state == ChainState::Unreadable) {
        if (check.problem.empty())
            bad();
    } else {
        // The rest of the chain, for its count and last hash.
        for (ChainItems::Item item = items.Next();
             item.kind == ChainItems::Item::Hash || item.kind == ChainItems::Item::From;
             item = items.Next()) {
        }
    }
    check.records = items.Hashes();
    check.last = items.Hashes() > 0 ? items.LastHash() : check.previous;
    return check;
}

std::string ChainCheckText(const ChainCheck& check) {
    const std::string line = std::to_string(check.line);
    const std::string other = std::to_string(check.otherLine);
    switch (check.state) {
    case ChainState::Intact:
        return check.firstLine > 1 ? "nienaruszony od wiersza " + std::to_string(check.firstLine) +
                                         " (wcześniejsze wiersze bez łańcucha)"
                                   : "nienaruszony";
    case ChainState::NoChain:
        return "brak łańcucha: plik nie do sprawdzenia (ze starszej wersji)";
    case ChainState::Unreadable:
        return "nie można sprawdzić: " + check.problem;
    case ChainState::BadChain:
        return "uszkodzony plik łańcucha: " + check.problem;
    case ChainState::Changed:
        return "zmieniony wiersz " + line;
    case ChainState::Removed:
        return "usunięty wiersz " + line;
    case ChainState::Inserted:
        return "wstawiony wiersz " + line;
    case ChainState::Swapped:
        return "zamienione wiersze " + line + " i " + other;
    case ChainState::TruncatedEnd:
        return "ucięty koniec: brak wierszy od " + line;
    case ChainState::Unchained:
        if (check.otherLine == 0)
            return "dopisane bez łańcucha wiersze od " + line;
        if (check.otherLine == check.line)
            return "dopisany bez łańcucha wiersz " + line;
        return "dopisane bez łańcucha wiersze od " + line + " do " + other;
    }
    return std::string();
}

} // namespace dazod8o
