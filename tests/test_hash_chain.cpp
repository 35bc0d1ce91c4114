// The chain of hashes beside a file: every kind of tampering found and
// named by its line, a file that continues another, and a writer that goes
// on with an existing file without ever hashing what it did not write.
#include "base/HashChain.h"
#include "recording/Recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using namespace dazod8o;
namespace fs = std::filesystem;

namespace {

// A directory of its own for one case, removed with everything in it when the object goes out of
// scope. The clock keeps separate runs apart, and the counter keeps apart two folders made within
// one clock tick.
struct Folder {
    fs::path path;
    Folder() {
        static int made = 0;
        path = fs::temp_directory_path() /
               ("dazod8o-chain-" +
                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
                std::to_string(++made));
        fs::create_directories(path);
    }
    ~Folder() {
        // The overload taking an error code does not throw on a failed removal. An exception
        // leaving this destructor would end the whole test program.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// Replaces what the file held. The stream is a temporary, so it is flushed and closed by the end
// of the statement and the next line can already read the bytes. Binary mode keeps "\r\n" and "\n"
// exactly as given.
void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

void AppendTo(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A file's records and, for a recording, their times.
struct Records {
    // For a recording the two lists run in parallel: times[i] belongs to rows[i], so a case that
    // moves or removes a row must do the same to its time. For a CSV, times stays empty. A CSV row
    // is held without its "\r\n", a recording's row with its closing ";".
    std::vector<std::string> rows, times;
    bool cutEnd = false; // the last record without its terminator
};

// The file's bytes: a CSV's lines end in "\r\n"; a measurement file's rows
// end in their own ";"; times in "\n".
std::string FileOf(ChainRecords kind, const Records& records) {
    std::string text;
    for (const std::string& row : records.rows)
        text += kind == ChainRecords::Lines ? row + "\r\n" : row;
    // The cut takes the terminator and one byte of the record too: 3 bytes for a CSV ("\r\n" and
    // one more), 2 for a recording (";" and one more). A recording ending in "T8=+22.2C;" so ends
    // in "T8=+22.2". Without the check for empty text the subtraction would wrap round and erase
    // would throw.
    if (records.cutEnd && !text.empty())
        text.erase(text.size() - (kind == ChainRecords::Lines ? 3 : 2));
    return text;
}

std::string TimesOf(const Records& records) {
    std::string text;
    for (const std::string& time : records.times)
        text += time + "\n";
    return text;
}

std::string ChainOf(ChainRecords kind, const Records& records, ChainAppender& chain,
                    const Sha256Digest& previous = {}, const std::string& continues = "") {
    // Builds the text of a chain file in memory: Begin writes its head, then each Add appends the
    // hash of one record. The appender belongs to the caller, who can afterwards compare its
    // Last() with what a check reads back. With RowsAndTimes there must be a time for each row, as
    // both lists are read at the same index.
    std::string text;
    chain.Begin(kind, previous, continues, text);
    for (std::size_t i = 0; i < records.rows.size(); ++i)
        if (kind == ChainRecords::RowsAndTimes)
            chain.Add(records.rows[i], records.times[i], text);
        else
            chain.Add(records.rows[i], text);
    return text;
}

// A CSV as the logger writes it: its header, then rows 2 to 7.
Records Csv(int rows = 6) {
    Records records;
    records.rows.push_back("numer,czas,czujnik1,czujnik2,czujnik3,czujnik4,czujnik5,czujnik6,"
                           "czujnik7,czujnik8,odebrano,strefa");
    for (int n = 1; n <= rows; ++n)
        records.rows.push_back("000" + std::to_string(n) + ",12:00:0" + std::to_string(n) + ",21." +
                               std::to_string(n) + ",,,,,,,,2026-12-15 18:00:0" +
                               std::to_string(n) + ".000,+01:00");
    return records;
}

// A recording: rows 1 to 5 and their times.
Records Recording() {
    // There is no header here, so rows[i] is row i + 1 in the messages, one less than the same
    // index gives in a CSV.
    Records records;
    for (int n = 1; n <= 5; ++n) {
        records.rows.push_back("N:000" + std::to_string(n) + ";Time:12:00:0" + std::to_string(n) +
                               ";T1=+21." + std::to_string(n) +
                               "C;T2=+21.6C;T3=-0.5C;;;;;T8=+22.2C;");
        records.times.push_back("2026-12-15T18:00:0" + std::to_string(n) + ".000+01:00");
    }
    return records;
}

} // namespace

// Each tampering of a chained file is found at its first line and named.
TEST(HashChain, EveryTamperingIsFoundAndNamedByItsLine) {
    const struct {
        const char* name;
        ChainRecords kind;
        // Runs after the chain has been made from the untouched records, so it alters what goes
        // into the data file and the times but never the chain.
        std::function<void(Records&)> tamper;
        ChainState state;
        std::uint64_t line, otherLine;
        const char* said;
    } cases[] = {
        {"untouched CSV", ChainRecords::Lines, [](Records&) {}, ChainState::Intact, 0, 0,
         "nienaruszony"},
        {"a byte changed", ChainRecords::Lines, [](Records& r) { r.rows[3][6] = '9'; },
         ChainState::Changed, 4, 0, "zmieniony wiersz 4"},
        {"the header changed", ChainRecords::Lines, [](Records& r) { r.rows[0][0] = 'N'; },
         ChainState::Changed, 1, 0, "zmieniony wiersz 1"},
        {"a line removed", ChainRecords::Lines,
         [](Records& r) { r.rows.erase(r.rows.begin() + 3); }, ChainState::Removed, 4, 0,
         "usunięty wiersz 4"},
        {"a line inserted", ChainRecords::Lines,
         [](Records& r) { r.rows.insert(r.rows.begin() + 3, "0099,12:09:09,5.0,,,,,,,,,"); },
         ChainState::Inserted, 4, 0, "wstawiony wiersz 4"},
        {"a line longer than any inserted", ChainRecords::Lines,
         [](Records& r) { r.rows.insert(r.rows.begin() + 3, std::string(200000, '7')); },
         ChainState::Inserted, 4, 0, "wstawiony wiersz 4"},
        {"two lines swapped", ChainRecords::Lines,
         [](Records& r) { std::swap(r.rows[3], r.rows[4]); }, ChainState::Swapped, 4, 5,
         "zamienione wiersze 4 i 5"},
        {"the end cut off", ChainRecords::Lines, [](Records& r) { r.rows.resize(5); },
         ChainState::TruncatedEnd, 6, 0, "ucięty koniec: brak wierszy od 6"},
        {"the last line cut short", ChainRecords::Lines, [](Records& r) { r.cutEnd = true; },
         ChainState::TruncatedEnd, 7, 0, "ucięty koniec: brak wierszy od 7"},
        {"lines appended without the chain", ChainRecords::Lines,
         [](Records& r) {
             r.rows.push_back("0007,12:00:07,21.7,,,,,,,,,");
             r.rows.push_back("0008,12:00:08,21.8,,,,,,,,,");
         },
         ChainState::Unchained, 8, 0, "dopisane bez łańcucha wiersze od 8"},
        {"untouched recording", ChainRecords::RowsAndTimes, [](Records&) {}, ChainState::Intact, 0,
         0, "nienaruszony"},
        {"a byte of a row changed", ChainRecords::RowsAndTimes,
         [](Records& r) { r.rows[2][16] = '9'; }, ChainState::Changed, 3, 0, "zmieniony wiersz 3"},
        {"a time changed", ChainRecords::RowsAndTimes, [](Records& r) { r.times[2][3] = '7'; },
         ChainState::Changed, 3, 0, "zmieniony wiersz 3"},
        {"two rows swapped with their times", ChainRecords::RowsAndTimes,
         [](Records& r) {
             // Row and time move together, so each pair is still one the chain knows and only the
             // order is wrong. A time altered by itself counts as a change of its row, as the case
             // above shows.
             std::swap(r.rows[1], r.rows[2]);
             std::swap(r.times[1], r.times[2]);
         },
         ChainState::Swapped, 2, 3, "zamienione wiersze 2 i 3"},
        {"a row removed with its time", ChainRecords::RowsAndTimes,
         [](Records& r) {
             // The time goes as well, or the times after it would stand beside the wrong rows and
             // the case would no longer be a plain removal.
             r.rows.erase(r.rows.begin() + 1);
             r.times.erase(r.times.begin() + 1);
         },
         ChainState::Removed, 2, 0, "usunięty wiersz 2"},
        {"the last row cut short", ChainRecords::RowsAndTimes, [](Records& r) { r.cutEnd = true; },
         ChainState::TruncatedEnd, 5, 0, "ucięty koniec: brak wierszy od 5"},
        {"a row appended without the chain", ChainRecords::Rows,
         [](Records& r) { r.rows.push_back(r.rows.back()); }, ChainState::Unchained, 6, 0,
         "dopisane bez łańcucha wiersze od 6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        const fs::path file =
            folder.path / (c.kind == ChainRecords::Lines ? "pomiary.csv" : "zapis.txt");
        Records records = c.kind == ChainRecords::Lines ? Csv() : Recording();
        ChainAppender chain;
        // The order matters: the chain is computed from the original records, then they are
        // tampered with, then the data file is written. Tampering first would give a chain that
        // fits the tampered file, and nothing would be found.
        WriteFile(ChainPathOf(file), ChainOf(c.kind, records, chain));
        c.tamper(records);
        WriteFile(file, FileOf(c.kind, records));
        // Written after the tampering too, so a changed time reaches the disk. The case chained as
        // Rows gets no such file.
        if (c.kind == ChainRecords::RowsAndTimes)
            WriteFile(ChainTimesPathOf(file), TimesOf(records));
        // The check is given the data file's path alone and has to find the chain and the times
        // beside it by their names.
        const ChainCheck check = CheckChain(file);
        EXPECT_EQ(ChainCheckText(check), c.said);
        EXPECT_EQ(check.state, c.state);
        EXPECT_EQ(check.line, c.line);
        EXPECT_EQ(check.otherLine, c.otherLine);
        // However it ends, the chain's own count and last hash are told.
        EXPECT_EQ(check.records, c.kind == ChainRecords::Lines ? 7u : 5u);
        // Last() comes from the appender that hashed the untouched records, so it must match even
        // where the data file was cut, extended or altered. With two lines appended to the CSV,
        // for example, the count above is still 7, not 9.
        EXPECT_EQ(check.last, chain.Last());
    }
}

// A field holding the rows' separator makes its row longer, a quoted line
// end its line; a line end converted by an editor is no change; a file in
// large blocks is read across them; the chain that is no chain, and the file
// with none, are told apart.
TEST(HashChain, WhatIsNoTamperingAndWhatCannotBeChecked) {
    Folder folder;
    {
        Records records = Csv();
        // One record over two lines of the file: the quoted "\r\n" belongs to the field. The chain
        // still has 7 records while the file now has 8 lines.
        records.rows[2] = "\"0002\r\nuwaga\",12:00:02,,,,,,,,,,"; // lines 3 and 4
        ChainAppender chain;
        const fs::path file = folder.path / "cudzyslow.csv";
        WriteFile(ChainPathOf(file), ChainOf(ChainRecords::Lines, records, chain));
        WriteFile(file, FileOf(ChainRecords::Lines, records));
        EXPECT_EQ(ChainCheckText(CheckChain(file)), "nienaruszony");
        records.rows[4][0] = '1'; // the file's line 6
        WriteFile(file, FileOf(ChainRecords::Lines, records));
        EXPECT_EQ(ChainCheckText(CheckChain(file)), "zmieniony wiersz 6");
    }
    {
        Records records = Recording();
        // Rows of a recording follow one another with no line end, closed by nothing but their own
        // ";". The other rows have ten of them and this one eleven, so cutting the file after
        // every tenth would shift all the rows that follow.
        records.rows[1] = "N:0002;Time:12:00:02;T1=+2;;1.5C;;;;;;T8=+22.2C;"; // noise with a ";"
        ChainAppender chain;
        const fs::path file = folder.path / "szum.txt";
        WriteFile(ChainPathOf(file), ChainOf(ChainRecords::RowsAndTimes, records, chain));
        WriteFile(file, FileOf(ChainRecords::RowsAndTimes, records));
        WriteFile(ChainTimesPathOf(file), TimesOf(records));
        EXPECT_EQ(ChainCheckText(CheckChain(file)), "nienaruszony");
        // The longer row must be named by its own number, without pushing the error on to row 3.
        records.rows[1][5] = '7';
        WriteFile(file, FileOf(ChainRecords::RowsAndTimes, records));
        EXPECT_EQ(ChainCheckText(CheckChain(file)), "zmieniony wiersz 2");
        // The chain was made over rows and times together. Without the times it can be neither
        // confirmed nor refuted, so the result is Unreadable and not a change.
        fs::remove(ChainTimesPathOf(file));
        EXPECT_EQ(CheckChain(file).state, ChainState::Unreadable);
    }
    {
        const fs::path file = folder.path / "duzy.csv";
        Records records = Csv(60000); // several of the reader's blocks
        ChainAppender chain;
        WriteFile(ChainPathOf(file), ChainOf(ChainRecords::Lines, records, chain));
        std::string text = FileOf(ChainRecords::Lines, records);
        // The chain was given each row without its "\r\n", so a file whose line ends are bare "\n"
        // must still match it. Dropping every '\r' is right here because none of these fields
        // holds one.
        std::string lf;
        for (const char c : text)
            if (c != '\r')
                lf += c;
        WriteFile(file, lf);
        ChainCheck check = CheckChain(file);
        EXPECT_EQ(ChainCheckText(check), "nienaruszony");
        EXPECT_EQ(check.records, 60001u);
        // The byte at 1048579, three past the first mebibyte. The line below turns a '1' into '2'
        // and anything else into '1', so the byte is sure to differ from what was hashed.
        const std::size_t at = (std::size_t{1} << 20) + 3; // across the first block's end
        text[at] = text[at] == '1' ? '2' : '1';
        WriteFile(file, text);
        const std::uint64_t line =
            1 + static_cast<std::uint64_t>(std::count(text.begin(), text.begin() + at, '\n'));
        EXPECT_EQ(ChainCheckText(CheckChain(file)), "zmieniony wiersz " + std::to_string(line));
    }
    const fs::path file = folder.path / "stary.csv";
    WriteFile(file, FileOf(ChainRecords::Lines, Csv()));
    // No chain was ever written beside this name, so the state is NoChain, which is kept apart
    // from a file that cannot be read and from a damaged chain.
    EXPECT_EQ(CheckChain(file).state, ChainState::NoChain);
    EXPECT_EQ(ChainCheckText(CheckChain(file)),
              "brak łańcucha: plik nie do sprawdzenia (ze starszej wersji)");
    ChainAppender chain;
    const std::string good = ChainOf(ChainRecords::Lines, Csv(), chain);
    // The line of the chain at byte `at`.
    const auto lineAt = [&good](std::size_t at) {
        return 1 + std::count(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(at), '\n');
    };
    for (const auto& [name, chainText, line] :
         std::vector<std::tuple<const char*, std::string, std::ptrdiff_t>>{
             {"a hash changed", good.substr(0, 300) + "x" + good.substr(301), lineAt(300)},
             {"not a chain", "numer,czas\r\n", 1},
             {"its header cut short", good.substr(0, 40), 1},
             {"another version", "dazod8o-lancuch 2" + good.substr(17), 1},
             {"records unknown", good.substr(0, good.find("linie")) + "pola\n", 2},
             {"a hash cut short in the middle", good.substr(0, 220) + "\n" + good.substr(220),
              lineAt(220)},
         }) {
        SCOPED_TRACE(name);
        WriteFile(ChainPathOf(file), chainText);
        const ChainCheck check = CheckChain(file);
        // The data file is untouched throughout, yet it is not called changed: the fault lies in
        // the chain, and the message names the chain file and a line in it.
        EXPECT_EQ(check.state, ChainState::BadChain);
        EXPECT_EQ(ChainCheckText(check),
                  "uszkodzony plik łańcucha: plik stary.csv.lancuch, wiersz " +
                      std::to_string(line));
    }
    // A last hash a crash cut short is a write never finished, not damage.
    WriteFile(ChainPathOf(file), good.substr(0, good.size() - 20));
    EXPECT_EQ(ChainCheckText(CheckChain(file)), "dopisane bez łańcucha wiersze od 7");
    // The chain is still there, but with no data file beside it the result is Unreadable.
    fs::remove(file);
    EXPECT_EQ(CheckChain(file).state, ChainState::Unreadable);
}

// A file that continues another starts from the other's last hash: its own
// check holds that hash, so the two are one chain.
TEST(HashChain, AContinuedFileStartsFromThePreviousFilesLastHash) {
    Folder folder;
    const fs::path first = folder.path / "pomiary.csv", second = folder.path / "pomiary_2.csv";
    const Records one = Csv(), two = Csv(3);
    // Used for both files in turn. Begin starts it again from the hash it is given, so from the
    // second ChainOf on, Last() speaks of the second file.
    ChainAppender chain;
    WriteFile(first, FileOf(ChainRecords::Lines, one));
    WriteFile(ChainPathOf(first), ChainOf(ChainRecords::Lines, one, chain));
    const ChainCheck before = CheckChain(first);
    // The rest builds on the last hash read here, so the test stops if the first file does not
    // check.
    ASSERT_EQ(before.state, ChainState::Intact);
    WriteFile(second, FileOf(ChainRecords::Lines, two));
    WriteFile(ChainPathOf(second),
              ChainOf(ChainRecords::Lines, two, chain, before.last, "pomiary.csv"));
    const ChainCheck after = CheckChain(second);
    EXPECT_EQ(ChainCheckText(after), "nienaruszony");
    EXPECT_EQ(after.previous, before.last);
    EXPECT_EQ(after.continues, "pomiary.csv");
    EXPECT_EQ(after.last, chain.Last());
    // The same rows chained from nothing are another chain.
    ChainAppender alone;
    // The rows are the same, but the beginning is the default one instead of the first file's last
    // hash. Each hash depends on the one before, so the difference carries through to the last.
    ChainOf(ChainRecords::Lines, two, alone);
    EXPECT_NE(alone.Last(), after.last);
    // Given another beginning, its first line no longer fits.
    std::string text = ReadFile(ChainPathOf(second));
    // A SHA-256 digest is 64 hex digits, and another 64 take its place, so the chain file keeps
    // its form and is not reported as damaged. It is the first line of data that stops matching.
    // If the digest were not in the text, replace would throw.
    text.replace(text.find(DigestHex(before.last)), 64, std::string(64, '0'));
    WriteFile(ChainPathOf(second), text);
    EXPECT_EQ(ChainCheckText(CheckChain(second)), "zmieniony wiersz 1");
}

// A writer going on with an existing file (a restart): the chain goes on
// only from a chain that ends where the file ends; anything else starts
// anew from the file's end, so old bytes are never blessed, and what was
// wrong stays found.
TEST(HashChain, AWriterGoingOnWithAFileNeverBlessesWhatItDidNotChain) {
    using Resumed = ChainAppender::Resumed;
    const struct {
        const char* name;
        // Also decides which Add is used, whether a times file exists and which names the files
        // get.
        ChainRecords kind;
        // Before the restart: the file's records and the chain as left.
        std::function<void(Records&, std::string& chain)> left;
        // How the writer must go on, judged by the end of the file and of the chain. A line
        // missing from the middle, or damage far from the chain's end, still gives Continued and
        // is left for the check to find.
        Resumed how;
        // True where the old chain cannot be used and must be kept under its name with ".1" added.
        bool setAside;
        const char* said; // after two more records
    } cases[] = {
        {"a clean end", ChainRecords::Lines, [](Records&, std::string&) {}, Resumed::Continued,
         false, "nienaruszony"},
        {"an older version's file", ChainRecords::Lines,
         [](Records&, std::string& chain) { chain.clear(); }, Resumed::Anew, false,
         "nienaruszony od wiersza 8 (wcześniejsze wiersze bez łańcucha)"},
        {"killed before its chain was written", ChainRecords::Lines,
         [](Records& r, std::string&) { r.rows.push_back("0007,12:00:07,21.7,,,,,,,,,"); },
         Resumed::FromHere, false, "dopisany bez łańcucha wiersz 8"},
        {"killed inside the chain's last line", ChainRecords::Lines,
         [](Records&, std::string& chain) { chain.resize(chain.size() - 30); }, Resumed::FromHere,
         false, "dopisany bez łańcucha wiersz 7"},
        {"killed inside the file's last line", ChainRecords::Lines,
         [](Records& r, std::string&) {
             r.rows.push_back("0007,12:00:07,21.7,,,,,,,,,");
             r.cutEnd = true;
         },
         Resumed::FromHere, false, "dopisany bez łańcucha wiersz 8"},
        {"its last line changed meanwhile", ChainRecords::Lines,
         [](Records& r, std::string&) { r.rows.back()[1] = '9'; }, Resumed::FromHere, false,
         "zmieniony wiersz 7"},
        {"a line in the middle removed meanwhile", ChainRecords::Lines,
         [](Records& r, std::string&) { r.rows.erase(r.rows.begin() + 2); }, Resumed::Continued,
         false, "usunięty wiersz 3"},
        {"its chain's end damaged", ChainRecords::Lines,
         [](Records&, std::string& chain) { chain[chain.size() - 10] = 'x'; }, Resumed::Anew, true,
         "nienaruszony od wiersza 8 (wcześniejsze wiersze bez łańcucha)"},
        {"its chain damaged far from its end", ChainRecords::Lines,
         [](Records&, std::string& chain) { chain[150] = 'x'; }, Resumed::Continued, false,
         "uszkodzony plik łańcucha: plik pomiary.csv.lancuch, wiersz 3"},
        {"the file emptied", ChainRecords::Lines, [](Records& r, std::string&) { r.rows.clear(); },
         Resumed::Anew, true, "nienaruszony"},
        {"a recording's clean end", ChainRecords::RowsAndTimes, [](Records&, std::string&) {},
         Resumed::Continued, false, "nienaruszony"},
        {"a recording without its chain", ChainRecords::RowsAndTimes,
         [](Records&, std::string& chain) { chain.clear(); }, Resumed::Anew, false,
         "nienaruszony od wiersza 6 (wcześniejsze wiersze bez łańcucha)"},
        {"a recording's last time changed meanwhile", ChainRecords::RowsAndTimes,
         [](Records& r, std::string&) { r.times.back()[0] = '3'; }, Resumed::FromHere, false,
         "zmieniony wiersz 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        const bool csv = c.kind == ChainRecords::Lines;
        const fs::path file = folder.path / (csv ? "pomiary.csv" : "zapis.txt");
        Records records = csv ? Csv() : Recording();
        ChainAppender first;
        std::string chain = ChainOf(c.kind, records, first);
        c.left(records, chain);
        std::string text = FileOf(c.kind, records);
        WriteFile(file, text);
        if (!csv)
            WriteFile(ChainTimesPathOf(file), TimesOf(records));
        // An emptied chain stands for a file that never had one, so none is written. A chain file
        // of no bytes would be a different case.
        if (!chain.empty())
            WriteFile(ChainPathOf(file), chain);
        // As the recorder does: the next record begins after the end that a
        // cut last line is given first.
        const std::uint64_t fileByte = fs::file_size(file) + (records.cutEnd ? 2 : 0);
        const std::uint64_t timesByte = csv ? 0 : fs::file_size(ChainTimesPathOf(file));

        ChainAppender writer;
        // Receives whatever must stand in the chain file before the next hashes. The caller has to
        // append it before them.
        std::string start;
        const ChainAppender::Resumption resumed =
            writer.Resume(file, c.kind, fileByte, timesByte, start);
        if (records.cutEnd)
            AppendTo(file, "\r\n");
        ASSERT_TRUE(resumed.ok);
        EXPECT_EQ(resumed.how, c.how);
        EXPECT_EQ(!resumed.setAside.empty(), c.setAside);
        EXPECT_EQ(fs::exists(ChainPathOf(file).string() + ".1"), c.setAside);
        // Append mode creates the file if there is none, so this also covers a chain that never
        // existed and one that has just been set aside.
        AppendTo(ChainPathOf(file), start);
        for (int n = 8; n <= 9; ++n) {
            const std::string row = csv ? "000" + std::to_string(n) + ",12:00:08,22.0,,,,,,,,,"
                                        : "N:000" + std::to_string(n) + ";;;;;;;;;T8=+1.0C;";
            const std::string time = "2026-12-15T18:00:1" + std::to_string(n) + ".000+01:00";
            // The hash goes to disk after its record. A stop between the two leaves a record
            // without a hash, which Resume can handle, and not a hash for a record the file lacks.
            std::string hash;
            if (csv) {
                writer.Add(row, hash);
                AppendTo(file, row + "\r\n");
            } else {
                writer.Add(row, time, hash);
                AppendTo(file, row);
                AppendTo(ChainTimesPathOf(file), time + "\n");
            }
            AppendTo(ChainPathOf(file), hash);
        }
        EXPECT_EQ(ChainCheckText(CheckChain(file)), c.said);
        // Once more, at once: a clean end goes on.
        std::string again;
        // Both new records are hashed and written in full, so the ends agree again whatever is
        // wrong further up. Even the files whose check reports a fault give Continued here.
        EXPECT_EQ(writer
                      .Resume(file, c.kind, fs::file_size(file),
                              csv ? 0 : fs::file_size(ChainTimesPathOf(file)), again)
                      .how,
                  Resumed::Continued);
        // A chain that simply goes on needs nothing added. Any text here would leave a needless
        // new beginning in the chain at each restart.
        EXPECT_EQ(again, "");
    }
}

TEST(HashChain, TheChainsNamesAreTheRecordingsOwn) {
    // The chain's suffix is added to the whole name, so "a.csv" and "a.txt" in one folder have
    // separate chains. The times' extension takes the place of the old one.
    EXPECT_EQ(ChainPathOf("nagrania/2026-12-15_18-05-32.txt"),
              fs::path("nagrania/2026-12-15_18-05-32.txt.lancuch"));
    EXPECT_EQ(ChainTimesPathOf("nagrania/2026-12-15_18-05-32.txt"),
              fs::path("nagrania/2026-12-15_18-05-32.txt").replace_extension(kTimesExtension));
}
