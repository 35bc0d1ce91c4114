#include "base/FileReplace.h"
#include "store/MeasurementFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace dazod8o;

namespace {

const char* const kRowA[10] = {"N:0001",    "Time:12:00:00", "T1=+21.5C", "T2=+21.6C", "T3=+21.7C",
                               "T4=+21.8C", "T5=+21.9C",     "T6=+22.0C", "T7=+22.1C", "T8=+22.2C"};

std::string Row(const char* const cells[10], const std::string& after = ";") {
    std::string text;
    for (int c = 0; c < 10; ++c)
        text += std::string(cells[c]) + after;
    return text;
}

std::vector<std::string> Cells(const MeasurementStore& table, int row) {
    std::vector<std::string> cells;
    for (int c = 0; c < 10; ++c)
        cells.push_back(table.Cell(static_cast<std::size_t>(row), c));
    return cells;
}

const std::vector<std::string> kCellsA(kRowA, kRowA + 10);

} // namespace

TEST(MeasurementFileFormat, WritesEveryCellWithASemicolonAndNothingElse) {
    MeasurementStore table;
    table.AppendRows(20);
    for (int c = 0; c < 10; ++c) {
        table.SetCell(0, c, kRowA[c]);
        if (c != 4)
            table.SetCell(1, c, kRowA[c]);
    }
    table.SetCell(2, 0, "N:not in use");
    EXPECT_EQ(BuildMeasurementFile(table, 2),
              Row(kRowA) + "N:0001;Time:12:00:00;T1=+21.5C;T2=+21.6C;;T4=+21.8C;T5=+21.9C;"
                           "T6=+22.0C;T7=+22.1C;T8=+22.2C;");
    EXPECT_EQ(BuildMeasurementFile(table, 0), "");
}

TEST(MeasurementFileFormat, ReadsTheVariantsAWriterOrAnEditorLeaves) {
    const struct {
        const char* name;
        std::string text;
        int count; // rows read
        int whole; // of those, rows of kRowA
        std::uint64_t skipped;
    } cases[] = {
        {"as written", Row(kRowA) + Row(kRowA), 2, 2, 0},
        {"one row a line", Row(kRowA) + "\r\n" + Row(kRowA) + "\n", 2, 2, 0},
        {"blanks around fields", Row(kRowA, " ; "), 1, 1, 0},
        // A last row cut short keeps its whole fields; the cut one is counted.
        {"a last row cut short", Row(kRowA) + "N:0002;Time:1", 2, 1, 6},
        {"nothing but a field without its semicolon", "N:0001", 0, 0, 6},
        {"NUL bytes are skipped, not the end", Row(kRowA) + std::string("\0\0", 2) + Row(kRowA), 2,
         2, 2},
        {"a field longer than any can be",
         Row(kRowA) + "N:" + std::string(kLongestField, '7') + ";" + Row(kRowA), 2, 2,
         kLongestField + 2},
    };
    for (const auto& c : cases) {
        const LoadedMeasurements loaded = ParseMeasurementFileText(c.text);
        EXPECT_EQ(loaded.count, c.count) << c.name;
        EXPECT_EQ(loaded.table.RowCount(), 20u) << c.name;
        EXPECT_EQ(loaded.skippedBytes, c.skipped) << c.name;
        for (int row = 0; row < c.whole; ++row)
            EXPECT_EQ(Cells(loaded.table, row), kCellsA) << c.name;
    }
    const LoadedMeasurements cut = ParseMeasurementFileText(Row(kRowA) + "N:0002;Time:1");
    EXPECT_EQ(Cells(cut.table, 1),
              std::vector<std::string>({"N:0002", "", "", "", "", "", "", "", "", ""}));
}

// A file saved by a text editor may begin with UTF-8's byte order mark: it is
// dropped, not kept in the first cell (and saved back).
TEST(MeasurementFileFormat, AByteOrderMarkAtTheStartIsDropped) {
    const LoadedMeasurements loaded = ParseMeasurementFileText("\xEF\xBB\xBF" + Row(kRowA));
    ASSERT_EQ(loaded.count, 1);
    EXPECT_EQ(Cells(loaded.table, 0), kCellsA);
    EXPECT_EQ(BuildMeasurementFile(loaded.table, 1), Row(kRowA));
    // Elsewhere the same bytes are a field's, as any other bytes.
    const LoadedMeasurements inside =
        ParseMeasurementFileText(Row(kRowA) + "\xEF\xBB\xBFN:2;T8=+1C;");
    ASSERT_EQ(inside.count, 2);
    EXPECT_EQ(inside.table.Cell(1, 0), "\xEF\xBB\xBFN:2");
    // Such a field in the first row keeps its mark through a save and a read,
    // in one piece or in pieces smaller than the row.
    const LoadedMeasurements first =
        ParseMeasurementFileText("T1=+1C" + std::string(5000, 'x') + ";\xEF\xBB\xBFN:1;T8=+2C;");
    ASSERT_EQ(first.table.Cell(0, 0), "\xEF\xBB\xBFN:1");
    for (std::size_t pieceBytes : {std::size_t{1} << 20, std::size_t{4096}}) {
        MeasurementFileWriter writer(first.table, first.count, pieceBytes);
        std::string saved;
        for (std::string_view piece = writer.Next(); !piece.empty(); piece = writer.Next())
            saved.append(piece);
        const LoadedMeasurements again = ParseMeasurementFileText(saved);
        ASSERT_EQ(again.count, 1) << pieceBytes;
        EXPECT_EQ(again.table.Cell(0, 0), "\xEF\xBB\xBFN:1") << pieceBytes;
        EXPECT_EQ(again.table.Cell(0, 2), first.table.Cell(0, 2)) << pieceBytes;
    }
}

TEST(MeasurementFileFormat, FieldsFindTheirColumnByMarker) {
    // T8 first ends the row at once; the rest go to the next row.
    const std::string shuffled = "T8=+22.2C;N:0001;Time:12:00:00;T1=+21.5C;";
    LoadedMeasurements loaded = ParseMeasurementFileText(shuffled);
    EXPECT_EQ(loaded.count, 2); // the last row, without its T8=, too
    EXPECT_EQ(loaded.table.Cell(0, 9), "T8=+22.2C");
    EXPECT_EQ(loaded.table.Cell(0, 0), "");
    EXPECT_EQ(loaded.table.Cell(1, 0), "N:0001");
    EXPECT_EQ(loaded.table.Cell(1, 2), "T1=+21.5C");

    // Two markers: the first in table order wins; a repeat replaces; no marker drops.
    loaded = ParseMeasurementFileText("T1=+5C N:7;T2=+1C;T2=+2C;junk;T8=+9C;");
    EXPECT_EQ(loaded.count, 1);
    EXPECT_EQ(loaded.table.Cell(0, 0), "T1=+5C N:7");
    EXPECT_EQ(loaded.table.Cell(0, 2), "");
    EXPECT_EQ(loaded.table.Cell(0, 3), "T2=+2C");
    EXPECT_EQ(loaded.fields, 4u);
}

TEST(MeasurementFileFormat, TwentyFiveRowsLeaveAnEmptyLastRow) {
    std::string text;
    for (int i = 0; i < 25; ++i)
        text += Row(kRowA);
    std::vector<int> progress;
    const LoadedMeasurements loaded =
        ParseMeasurementFileText(text, [&](int percent) { progress.push_back(percent); });
    EXPECT_EQ(loaded.count, 25);
    EXPECT_EQ(loaded.table.RowCount(), 26u);
    EXPECT_TRUE(loaded.table.RowEmpty(25));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST(MeasurementFileFormat, RoundTripKeepsEveryCellAndByte) {
    MeasurementStore table;
    table.AppendRows(30);
    std::string odd = "T3=";
    for (int b = 1; b < 256; ++b)
        if (b != ';' && b != ' ' && (b < 9 || b > 13))
            odd += static_cast<char>(b);
    for (int row = 0; row < 30; ++row)
        for (int c = 0; c < 10; ++c)
            if ((row + c) % 4 != 1 || c == 9) // empty cells here and there
                table.SetCell(row, c, c == 4 && row == 7 ? odd : std::string(kRowA[c]));
    const LoadedMeasurements loaded = ParseMeasurementFileText(BuildMeasurementFile(table, 30));
    ASSERT_EQ(loaded.count, 30);
    for (int row = 0; row < 30; ++row)
        EXPECT_EQ(Cells(loaded.table, row), Cells(table, row)) << row;
}

// Read piece by piece as off a disk, with the pieces cut anywhere: inside a
// marker, a field, a blank run, right at a ";" or a NUL.
TEST(MeasurementFileFormat, PiecesCutAnywhereReadAsTheWholeText) {
    const std::string texts[] = {
        Row(kRowA) + Row(kRowA) + "N:9;Time:1",
        "  T1=+1C ;junk;T8=+2C;N:3 ;" + std::string(300, ' ') + ";T8=+4C;",
        Row(kRowA) + std::string("T2=\0+5C;", 8) + Row(kRowA),
        ";;;T8=;T8=;N:;",
        // The device's rows, taken whole where they can be, among rows that
        // must go field by field: blanks and line ends around fields, cells
        // out of order, a marker inside a field, a field missing.
        Row(kRowA) + "\r\n" + Row(kRowA) + " N:0002 ;" + Row(kRowA, " ;\n") +
            "N:3;Time:12:00:00;T2=+1.0C;T1=+2.0C;T3=+1C;T4=+1C;T5=+1C;T6=+1C;T7=+1C;T8=+1C;" +
            Row(kRowA) +
            "N:4;Time:12:00:00;T1=+1.0C N:9;T2=+1C;T3=+1C;T4=+1C;T5=+1C;T6=+1C;"
            "T7=+1C;T8=+1C;" +
            Row(kRowA) +
            "N:5;T1=+1.0C;T2=+1C;T3=+1C;T4=+1C;T5=+1C;T6=+1C;"
            "T7=+1C;T8=+1C;" +
            Row(kRowA) + Row(kRowA),
    };
    for (const std::string& text : texts) {
        const LoadedMeasurements whole = ParseMeasurementFileText(text);
        for (std::size_t size : {1u, 2u, 3u, 7u, 64u}) {
            MeasurementFileReader reader;
            for (std::size_t at = 0; at < text.size() && reader.Feed(text.substr(at, size));
                 at += size) {
            }
            const LoadedMeasurements pieces = reader.Finish();
            ASSERT_EQ(pieces.count, whole.count) << text << " in pieces of " << size;
            EXPECT_EQ(pieces.fields, whole.fields);
            for (int row = 0; row <= whole.count; ++row)
                EXPECT_EQ(Cells(pieces.table, row), Cells(whole.table, row)) << row;
        }
    }
}

// A long file of the device's rows, as the program saves it, comes back byte
// for byte, its rows kept as numbers.
TEST(MeasurementFileFormat, ALongFileOfTheDevicesRowsSavesBackAsItWas) {
    std::string text;
    char row[160];
    const int rows = 300000;
    for (int i = 0; i < rows; ++i) {
        const int t = (i * 37) % 4000 - 2000;
        std::snprintf(row, sizeof row,
                      "N:%05d;Time:%02d:%02d:%02d;T1=%c%d.%dC;T2=-----C;T3=+0.0C;T4=-0.1C;"
                      "T5=+ 5.5C;T6=+125.0C;T7=-55.0C;T8=+%d.%dC;",
                      i % 65536, i / 3600 % 24, i / 60 % 60, i % 60, t < 0 ? '-' : '+',
                      std::abs(t) / 10, std::abs(t) % 10, i % 1000, i % 10);
        text += row;
    }
    const LoadedMeasurements loaded = ParseMeasurementFileText(text);
    ASSERT_EQ(loaded.count, rows);
    EXPECT_EQ(BuildMeasurementFile(loaded.table, rows), text);
    EXPECT_LT(loaded.table.MemoryBytes(), std::size_t{rows} * 32);
}

TEST(MeasurementFileFormat, AFileBeyondTheTablesCapacityIsReportedFull) {
    const std::string three = Row(kRowA) + Row(kRowA) + Row(kRowA);
    struct Case {
        std::string text;
        bool full;
        int count;
    } cases[] = {
        {three, false, 3},
        {three + "T1=+1C;", true, 3}, // a fourth row begins
        {three + "junk;", false, 3},  // no field of a fourth row
    };
    for (const Case& c : cases) {
        MeasurementFileReader reader(3);
        EXPECT_EQ(reader.Feed(c.text), !c.full) << c.text;
        const LoadedMeasurements loaded = reader.Finish();
        EXPECT_EQ(loaded.full, c.full) << c.text;
        EXPECT_EQ(loaded.count, c.count) << c.text;
    }
}

// A file error box says why in Polish: each reason the system gives for a
// file that cannot be read or written.
TEST(FileErrors, TheSystemsReasonsInPolish) {
    const struct {
        int error;
        std::string reason;
    } cases[] = {
        {ENOSPC, "Brak miejsca na dysku."},
        {EACCES, "Brak uprawnień do pliku lub katalogu."},
        {EROFS, "System plików jest tylko do odczytu."},
        {ENOENT, "Plik lub katalog nie istnieje."},
        {EIO, "Błąd wejścia/wyjścia: nośnik może być uszkodzony lub odłączony."},
        {EISDIR, "To jest katalog, nie plik."},
        {0, ""},
        {EPIPE, "Błąd systemu nr " + std::to_string(EPIPE) + "."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileErrorReason(c.error), c.reason) << c.error;
}

// A save killed on its way leaves "name.txt.part"; the next start removes it
// once it is old, and only copies of the program's own kinds.
TEST(FileErrors, StalePartsOfKilledSavesAreRemoved) {
    namespace fs = std::filesystem;
    const fs::path folder =
        fs::temp_directory_path() / ("dazod8o-parts-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const auto make = [&](const char* name, bool old) {
        std::ofstream(folder / name) << "x";
        if (old)
            fs::last_write_time(folder / name,
                                fs::file_time_type::clock::now() - std::chrono::hours(2));
    };
    make("pomiary.txt.part", true);
    make("ARKUSZ.XLSX.part", true);
    make("dane.csv.part", true);
    make("teraz.txt.part", false); // a save going on now
    make("inny.zip.part", true);   // not the program's
    make("pomiary.txt", true);
    EXPECT_EQ(RemoveStaleParts(folder), 3);
    EXPECT_FALSE(fs::exists(folder / "pomiary.txt.part"));
    EXPECT_FALSE(fs::exists(folder / "ARKUSZ.XLSX.part"));
    EXPECT_TRUE(fs::exists(folder / "teraz.txt.part"));
    EXPECT_TRUE(fs::exists(folder / "inny.zip.part"));
    EXPECT_TRUE(fs::exists(folder / "pomiary.txt"));
    EXPECT_EQ(RemoveStaleParts(folder / "missing"), 0);
    fs::remove_all(folder);
}
