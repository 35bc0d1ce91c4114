// Tamper evidence for the program's records, kept beside them: a chain of
// SHA-256 hashes over a file's records in "<file>.lancuch", so the file itself
// stays byte for byte what spreadsheets, the load tool and the report read.
//
// h_0 is the last hash of the file this one continues (64 zeros for none);
// h_i = SHA-256(h_{i-1} as its 32 bytes || the bytes of record i). The file
// beside, UTF-8 text with "\n" line ends:
//
//   dazod8o-lancuch 1 <h_0 in hex> <name of the file continued, or ->
//   rekordy <linie | wiersze | wiersze+czasy>
//   <h_1 in 64 lower-case hex digits>
//   <h_2> ...
//
// and, where a writer went on with a file whose chain it could not go on with
// (no chain beside the file, or one that does not end where the file ends),
//
//   od <byte of the file>[ <byte of X.czasy>]
//
// the records after that line begin at those bytes and are chained on from
// the last hash before it; what lies between the last record chained before
// and those bytes is covered by no hash. A line of fewer than 64 hex digits
// is a write a crash cut short: allowed last, or just before an "od" line.
#pragma once

#include "base/Sha256.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace dazod8o {

// "pomiary.csv" -> "pomiary.csv.lancuch".
extern const char* const kChainExtension;

// What one record of a chained file is.
enum class ChainRecords {
    // "linie": a line without its line end ("\r\n" or "\n"), a CSV's header
    // too. A line end inside a quoted field stays in its record.
    Lines,
    // "wiersze": a row of a measurement file, its ten fields each with the
    // ";" after it (a field holding a ";" makes the row longer).
    Rows,
    // "wiersze+czasy": a recording's row as above, "\n", and the row's line of
    // "X.czasy" without its line end.
    RowsAndTimes,
};

std::filesystem::path ChainPathOf(const std::filesystem::path& file);
// The times beside recording "X.txt": "X.czasy".
std::filesystem::path ChainTimesPathOf(const std::filesystem::path& recording);
// A line as a Lines record: without its "\n" or "\r\n".
std::string_view ChainRecordOfLine(std::string_view line);

// One link: SHA-256(previous || record).
Sha256Digest ChainHash(const Sha256Digest& previous, std::string_view record);
// 64 hexadecimal digits back into a digest; false for anything else.
bool DigestFromHex(std::string_view hex, Sha256Digest& digest);

// The writer's side: takes the records as they are appended to the file and
// gives the lines to append beside it, which the caller writes and syncs
// together with the file.
class ChainAppender {
public:
    // A new chain: its first lines into `out`. `previous` is the last hash of
    // the file this one continues (zeros: none), `continues` its name.
    void Begin(ChainRecords records, const Sha256Digest& previous, std::string_view continues,
               std::string& out);
    // The next records begin at byte `fileByte` of the file (and `timesByte`
    // of its times): what lies before is not chained.
    void From(std::uint64_t fileByte, std::uint64_t timesByte, std::string& out);

    enum class Resumed {
        Continued, // the chain beside ends where the file ends: it goes on
        FromHere,  // it does not: an "od" line, the chain goes on after it
        Anew,      // none (or one set aside): a new chain, from here on
    };
    struct Resumption {
        bool ok = true;
        Resumed how = Resumed::Anew;
        // Where a chain that could not be continued was moved (to
        // "<file>.lancuch.1", ".2", ...): a malformed one, one of other
        // records, or one of records the file no longer has.
        std::filesystem::path setAside;
        int error = 0; // !ok: the system's code of the failed move
    };
    // For a file that already exists, before anything more is appended to it:
    // `fileByte` (and `timesByte`) are where the next record will begin, after
    // what the caller puts first (the end of a cut last row). The chain beside
    // goes on only when its last hash is that of the file's last record and
    // the file ends there; otherwise the chain starts at `fileByte`, so old
    // bytes are never hashed now and nothing unchained is blessed. Reads only
    // the ends of the files.
    Resumption Resume(const std::filesystem::path& file, ChainRecords records,
                      std::uint64_t fileByte, std::uint64_t timesByte, std::string& out);

    // The next record: its hash's line into `out`.
    void Add(std::string_view record, std::string& out);
    // RowsAndTimes: a row and its time (without the time's line end).
    void Add(std::string_view row, std::string_view time, std::string& out);

    const Sha256Digest& Last() const { return last_; }
    ChainRecords Records() const { return records_; }

private:
    ChainRecords records_ = ChainRecords::Lines;
    Sha256Digest last_{};
};

enum class ChainState {
    Intact,       // every record the chain holds is there, as it was
    NoChain,      // no file beside: written by an older version
    Unreadable,   // the file, its times or its chain cannot be read
    BadChain,     // the file beside is not a chain
    Changed,      // record at `line` is not what was chained
    Removed,      // the record chained at `line` is missing
    Inserted,     // the record at `line` was never chained; the next is
    Swapped,      // the records at `line` and `otherLine` changed places
    TruncatedEnd, // the file ends before the chain: records from `line` on
    Unchained,    // records from `line` (to `otherLine`, 0: the end) without the chain
};

struct ChainCheck {
    ChainState state = ChainState::Unreadable;
    // The 1-based line of the file (a CSV's header is line 1) or the row of a
    // measurement file the state names.
    std::uint64_t line = 0;
    std::uint64_t otherLine = 0;
    // Intact: the first line the chain covers, after lines of an older
    // version's, when the chain began later.
    std::uint64_t firstLine = 1;
    // The chain's records (its hashes) and its last hash (h_0 when none), as
    // the file beside has them: the hash to compare with one kept elsewhere.
    std::uint64_t records = 0;
    Sha256Digest last{};
    // From its header: h_0 and the file it continues (empty: none).
    Sha256Digest previous{};
    std::string continues;
    // Unreadable and BadChain: why, in Polish, naming the file.
    std::string problem;
};

// Reads the file, its chain (and a recording's times) once, in large blocks,
// in memory of a few records; stops at the first record that does not fit
// and names it.
ChainCheck CheckChain(const std::filesystem::path& file);

// The outcome in Polish: "nienaruszony", "zmieniony wiersz 17", ...
std::string ChainCheckText(const ChainCheck& check);

} // namespace dazod8o
