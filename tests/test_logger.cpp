// The logging command: its arguments, its file, and the program against the
// simulated thermometer (signals, an unplugged adapter, noise).
#include "LinkTestSupport.h"
#include "LoggerRun.h"
#include "RecordingTestSupport.h"
#include "ZoneForTest.h"
#include "audit/AuditTrail.h"
#include "base/HashChain.h"
#include "logger/LoggerOptions.h"
#include "readings/ReceiptText.h"
#include "recording/DurableFiles.h"
#include "recording/Recorder.h"
#include "sim/PtyThermometer.h"
#include "store/CsvFile.h"
#include "store/MeasurementFile.h"

#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>

using namespace dazod8o;
using namespace dazod8o::testing_support;
namespace fs = std::filesystem;

namespace {

// A temporary directory of the test's own, removed with all it holds when the object goes. mkdtemp
// writes the final name over the X's, so it needs an array it can change.
struct Folder {
    fs::path path;
    Folder() {
        char name[] = "/tmp/dazod8o-logger-XXXXXX";
        path = mkdtemp(name);
    }
    ~Folder() {
        // With an error code remove_all reports a failure there instead of throwing out of a
        // destructor.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// Counts line ends, so a last line still being written does not count yet.
std::size_t LineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(LoggerArguments, BadOnesAreRefusedInPolishWithCode2) {
    struct Case {
        std::vector<std::string> arguments;
        const char* said;
    };
    const Case cases[] = {
        {{"--co", "0"}, "--co wymaga liczby sekund"},
        {{"--co", "pięć"}, "--co wymaga liczby sekund"},
        {{"--czas"}, "--czas wymaga wartości"},
        {{"--mqtt", "http://host"}, "zły adres brokera"},
        {{"--ha"}, "--ha wymaga opcji --mqtt"},
        {{"--szybko"}, "nieznana opcja --szybko"},
        {{"plik.txt"}, "nieoczekiwany argument plik.txt"},
        {{"--cicho=tak"}, "nie przyjmuje wartości"},
        {{"--czekaj=60"}, "nie przyjmuje wartości"},
    };
    Folder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        LoggerRun run(c.arguments, folder.path);
        EXPECT_EQ(run.Wait(5000), 2);
        EXPECT_NE(run.Err().find(c.said), std::string::npos) << run.Err();
        EXPECT_NE(run.Err().find("dazod8o-log --help"), std::string::npos);
    }
    LoggerRun help({"--help"}, folder.path);
    EXPECT_EQ(help.Wait(5000), 0);
    EXPECT_NE(help.Out().find("Użycie: dazod8o-log"), std::string::npos);
    EXPECT_NE(help.Out().find("--mqtt ADRES"), std::string::npos);
}

TEST(LoggerArguments, APasswordIsNeverEchoed) {
    Folder folder;
    const std::string file = (folder.path / "haslo").string();
    WriteAll(file, "Tajne7\n");
    struct Case {
        std::vector<std::string> arguments;
        const char* said;
    };
    const Case cases[] = {
        {{"--mqtt", "mqtt://jan:Tajne7@host:99999/lab"}, "\"mqtt://jan:***@host:99999/lab\""},
        {{"--mqtt=http://jan:Tajne7@host"}, "\"http://jan:***@host\""},
        {{"--mqtt", "mqtt://jan:Taj/ne7@host"}, "\"mqtt://jan:***@host\""},
        {{"--mqtt", "mqtt://host/lab", "--haslo-plik", file}, "wymaga nazwy użytkownika"},
        {{"--mqtt", "mqtt://jan:Tajne7@host/lab", "--haslo-plik", file}, "podano dwa razy"},
        {{"--mqtt", "mqtt://jan@host/lab", "--haslo-plik", file + "-brak"},
         "nie można odczytać pliku hasła"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        LoggerRun run(c.arguments, folder.path);
        EXPECT_EQ(run.Wait(5000), 2);
        EXPECT_NE(run.Err().find(c.said), std::string::npos) << run.Err();
        EXPECT_EQ(run.Err().find("ne7"), std::string::npos) << run.Err();
    }
}

TEST(LoggerArguments, APasswordLeavesTheCommandLineAtOnce) {
    std::string arguments[] = {"dazod8o-log", "--mqtt",    "mqtt://jan:tajne@h/lab",
                               "--plik",      "a:b@c.csv", "--mqtt=mqtts://ola:sekret@h:8884"};
    char* argv[6];
    for (int i = 0; i < 6; ++i)
        argv[i] = arguments[i].data();
    EXPECT_TRUE(HideMqttPasswords(6, argv));
    EXPECT_STREQ(argv[2], "mqtt://jan:*****@h/lab");
    EXPECT_STREQ(argv[4], "a:b@c.csv");
    EXPECT_STREQ(argv[5], "--mqtt=mqtts://ola:******@h:8884");
    std::string plain[] = {"dazod8o-log", "--mqtt", "mqtt://jan@h/lab"};
    char* plainArgv[] = {plain[0].data(), plain[1].data(), plain[2].data()};
    EXPECT_FALSE(HideMqttPasswords(3, plainArgv));
}

// A value may follow its option after "=" or as the next argument; both forms are mixed here.
TEST(LoggerArguments, ValuesAndPortNames) {
    LoggerOptions options;
    std::string problem;
    ASSERT_EQ(ParseLoggerArguments({"--port=com3", "--co", "10", "--plik", "a.CSV", "--mqtt",
                                    "mqtt://h:1884/lab", "--ha", "--czas=60", "--cicho"},
                                   options, problem),
              LoggerCommand::Run)
        << problem;
    EXPECT_EQ(options.requestSeconds, 10);
    EXPECT_EQ(options.durationSeconds, 60);
    EXPECT_EQ(options.mqtt.port, 1884);
    EXPECT_TRUE(options.quiet && options.homeAssistant && IsCsvFileName(options.file));
    // The port's number is read in either case of letters, and 0 stands for "not a COM port": a
    // device path gives 0, and so does COM0.
    EXPECT_EQ(ComPortNumber(options.port), 3);
    EXPECT_EQ(PortDisplayName(options.port), "COM3");
    EXPECT_EQ(PortDisplayName("/dev/ttyUSB0"), "ttyUSB0");
    EXPECT_EQ(ComPortNumber("/dev/ttyUSB0"), 0);
    EXPECT_EQ(ComPortNumber("COM0"), 0);
}

TEST(Logger, NoThermometerIsCode3) {
    Folder folder;
    // Nothing creates "brak" in the fresh folder, so the port cannot be there.
    LoggerRun run({"--port", (folder.path / "brak").string()}, folder.path);
    EXPECT_EQ(run.Wait(10000), 3);
    EXPECT_NE(run.Err().find("nie znaleziono termometru na porcie"), std::string::npos)
        << run.Err();
}

// The same readings as the table would hold them, and the same times.
struct TableOf {
    MeasurementStore store;
    ReceiptTimes times;
    explicit TableOf(const std::vector<Reading>& readings) {
        store.AppendRows(readings.size());
        for (std::size_t row = 0; row < readings.size(); ++row) {
            // A cell the reading lacks is left unset, so it is saved as an empty one.
            for (int c = 0; c < kColumnCount; ++c)
                if (readings[row].present[c])
                    store.SetCell(row, c, readings[row].cells[c]);
            times.Set(row, readings[row].received);
        }
    }
};

TEST(LoggerFile, IsWhatTheSaveToolWritesAndIsAppendedTo) {
    std::vector<Reading> first, second;
    for (int n = 1; n <= 5; ++n)
        first.push_back(ReadingOf(n, {1765796400000 + n * 1000, 60}));
    for (int n = 6; n <= 8; ++n) // a run in summer time
        second.push_back(ReadingOf(n, {1765796400000 + n * 1000, 120}));
    std::vector<Reading> all = first;
    all.insert(all.end(), second.begin(), second.end());
    const TableOf table(all);
    Folder folder;
    for (const bool csv : {false, true}) {
        SCOPED_TRACE(csv ? "csv" : "txt");
        const fs::path path = folder.path / (csv ? "pomiary.csv" : "pomiary.txt");
        for (const auto* part : {&first, &second}) { // two runs, one file
            Recorder::Options options;
            options.file = path;
            if (csv) {
                options.fileRecords = ChainRecords::Lines;
                options.header = CsvHeader(true);
                options.formatRow = [](const Reading& r, std::string& line) {
                    AppendCsvReading(r, true, line);
                };
            }
            Recorder recorder(options);
            for (std::size_t i = 0; i < part->size(); ++i)
                recorder.Take((*part)[i], static_cast<std::int64_t>(i));
            recorder.Finish();
        }
        std::string saved;
        if (csv) {
            CsvFileWriter writer(table.store, static_cast<int>(all.size()));
            writer.TakeReceiptTimesFrom(&table.times);
            for (std::string_view piece = writer.Next(); !piece.empty(); piece = writer.Next())
                saved += piece;
        } else {
            saved = BuildMeasurementFile(table.store, static_cast<int>(all.size()));
        }
        EXPECT_EQ(ReadAll(path), saved);
        EXPECT_FALSE(fs::exists(folder.path / "pomiary.czasy"));
        // The second run went on with the first one's chain.
        EXPECT_EQ(ChainCheckText(CheckChain(path)), "nienaruszony");
        saved[saved.size() - 5] ^= 1; // in the last row
        WriteAll(path, saved);
        EXPECT_EQ(ChainCheckText(CheckChain(path)),
                  csv ? "zmieniony wiersz 9" : "zmieniony wiersz 8");
    }
}

TEST(LoggerFile, WhatIsNotARegularFileIsRefusedAtOnce) {
    Folder folder;
    const fs::path fifo = folder.path / "kolejka";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(folder.path / "folder");
    for (const fs::path& path : {fifo, fs::path("/dev/null"), folder.path / "folder"}) {
        SCOPED_TRACE(path.string());
        LoggerRun run({"--port", (folder.path / "brak").string(), "--plik", path.string()},
                      folder.path);
        EXPECT_EQ(run.Wait(5000), 2);
        EXPECT_NE(run.Err().find("nie jest zwykłym plikiem"), std::string::npos) << run.Err();
    }
    // Made a FIFO after any check, the open still never waits: without a
    // reader, and with one.
    int error = 0;
    EXPECT_EQ(OpenAppendFile(fifo, FileOpening::Existing, error), nullptr);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    EXPECT_EQ(OpenAppendFile(fifo, FileOpening::Existing, error), nullptr);
    close(reader);
    EXPECT_NE(OpenAppendFile(folder.path / "zwykly.txt", FileOpening::Existing, error), nullptr);
}

// The simulated thermometer behind a link in a folder of its own. The folder is declared first, so
// it exists before the link is made and is removed only after the simulator is destroyed.
struct SimRun {
    Folder folder;
    PtyThermometer sim;
    explicit SimRun(SimTiming timing) : sim(SimOptions{}, timing) {
        EXPECT_TRUE(sim.Start((folder.path / "tty").string()));
    }
    std::string Port() const { return (folder.path / "tty").string(); }
};

// Rows of a measurement file by their "N:" fields.
std::vector<std::string> NumbersInFile(const fs::path& path) {
    const LoadedMeasurements loaded = ParseMeasurementFileText(ReadAll(path));
    std::vector<std::string> numbers;
    for (int row = 0; row < loaded.count; ++row)
        numbers.push_back(loaded.table.Cell(static_cast<std::size_t>(row), 0));
    return numbers;
}

// Collects the "N:" fields of the printed lines, each ending at the two blanks before the next
// field: "N:0001  Time:..." gives "N:0001". With no such blanks left, find returns npos and substr
// takes the rest of the text.
std::vector<std::string> NumbersPrinted(const std::string& out) {
    std::vector<std::string> numbers;
    for (std::size_t at = out.find("N:"); at != std::string::npos; at = out.find("N:", at + 1))
        numbers.push_back(out.substr(at, out.find("  ", at) - at));
    return numbers;
}

TEST(Logger, StopSignalWritesEverythingAndExitsCleanlyThroughNoise) {
    SimTiming timing;
    timing.unsolicitedMs = 100;
    timing.garbageMs = 170; // noise between the readings
    timing.fragments = 3;
    SimRun run(timing);
    const fs::path file = run.folder.path / "pomiary.txt";
    LoggerRun logger({"--port", run.Port(), "--plik", file.string()}, run.folder.path);
    ASSERT_TRUE(logger.WaitForLines(15, 15000)) << logger.Err();
    const auto stop = std::chrono::steady_clock::now();
    logger.Signal(SIGTERM);
    EXPECT_EQ(logger.Wait(2000), 0) << logger.Err();
    EXPECT_LT(std::chrono::steady_clock::now() - stop, std::chrono::seconds(2));
    // Every reading printed is in the file, in order, and nothing else.
    const std::vector<std::string> printed = NumbersPrinted(logger.Out());
    EXPECT_GE(printed.size(), 15u);
    EXPECT_EQ(NumbersInFile(file), printed);
    EXPECT_GT(run.sim.GarbageSent(), 0u);
    EXPECT_EQ(ChainCheckText(CheckChain(file)), "nienaruszony");
}

// The answer to the search's probe is the search's own; a reading that came
// behind it in the same read is a reading, in the file like every later one.
TEST(Logger, KeepsTheReadingThatCameWithTheProbesAnswer) {
    SimTiming timing;
    // Each answer and the next reading in one write. Nothing on the device's
    // own before the probe, so its answer is N:0001.
    timing.trailed = true;
    SimRun run(timing);
    const fs::path file = run.folder.path / "pomiary.txt";
    LoggerRun logger({"--port", run.Port(), "--plik", file.string(), "--cicho", "--co", "1"},
                     run.folder.path);
    ASSERT_TRUE(WaitFor([&] { return NumbersInFile(file).size() >= 5; }, 20000)) << logger.Err();
    logger.Signal(SIGTERM);
    EXPECT_EQ(logger.Wait(2000), 0) << logger.Err();
    const std::vector<std::string> numbers = NumbersInFile(file);
    ASSERT_GE(numbers.size(), 5u);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "N:%04u", static_cast<unsigned>(i + 2));
        EXPECT_EQ(numbers[i], expected) << "row " << i;
    }
}

TEST(Logger, UnpluggedAdapterIsWaitedForAndReadingsGoOn) {
    SimTiming timing;
    timing.unsolicitedMs = 100;
    SimRun run(timing);
    const fs::path file = run.folder.path / "pomiary.csv";
    LoggerRun logger({"--port", run.Port(), "--plik", file.string(), "--cicho"}, run.folder.path);
    // The CSV header and at least five readings.
    ASSERT_TRUE(WaitFor([&] { return LineCount(ReadAll(file)) >= 6; }, 15000)) << logger.Err();
    run.sim.HangUp();
    ASSERT_TRUE(
        WaitFor([&] { return logger.Err().find("niedostępny") != std::string::npos; }, 5000))
        << logger.Err();
    // Rows received before the hang-up may still be on their way to the file; they must not be
    // counted below as readings after the return.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::size_t before = LineCount(ReadAll(file));
    ASSERT_TRUE(run.sim.Replug());
    ASSERT_TRUE(WaitFor([&] { return LineCount(ReadAll(file)) >= before + 5; }, 10000))
        << logger.Err();
    EXPECT_NE(logger.Err().find("znów dostępny"), std::string::npos) << logger.Err();
    logger.Signal(SIGINT);
    EXPECT_EQ(logger.Wait(2000), 0);
    EXPECT_EQ(logger.Out(), ""); // --cicho
    const std::string csv = ReadAll(file);
    // The header stands at the very start and nowhere else: coming back to the port does not begin
    // the file anew.
    EXPECT_EQ(csv.find("numer,czas"), 0u);
    EXPECT_EQ(csv.find("numer,czas", 1), std::string::npos);
}

// The audit trail beside the CSV: each event of a run once, with the user
// and the details, its chain whole; a run killed before its end is said at
// the next start, and a changed line is named.
TEST(Logger, TheAuditTrailHasEachEventOnceAndItsChainNamesAChangedLine) {
    SimTiming timing;
    timing.unsolicitedMs = 100;
    SimRun run(timing);
    const fs::path file = run.folder.path / "pomiary.csv";
    const fs::path trail = run.folder.path / "pomiary-dziennik.csv";
    {
        LoggerRun logger({"--port", run.Port(), "--plik", file.string(), "--cicho"},
                         run.folder.path);
        ASSERT_TRUE(WaitFor([&] { return LineCount(ReadAll(file)) >= 4; }, 15000)) << logger.Err();
        run.sim.HangUp();
        ASSERT_TRUE(
            WaitFor([&] { return logger.Err().find("niedostępny") != std::string::npos; }, 5000));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_TRUE(run.sim.Replug());
        ASSERT_TRUE(WaitFor([&] { return logger.Err().find("znów dostępny") != std::string::npos; },
                            10000));
        logger.Signal(SIGTERM);
        ASSERT_EQ(logger.Wait(3000), 0) << logger.Err();
    }
    {
        LoggerRun killed({"--port", run.Port(), "--plik", file.string(), "--cicho"},
                         run.folder.path);
        // Killed once its file is open: the run's third line.
        auto count = [&](const std::string& what) {
            const std::string text = ReadAll(trail);
            std::size_t n = 0;
            for (std::size_t at = text.find(what); at != std::string::npos;
                 at = text.find(what, at + 1))
                ++n;
            return n;
        };
        ASSERT_TRUE(WaitFor([&] { return count("nagranie otwarte") == 2; }, 15000));
        killed.Signal(SIGKILL);
        killed.Wait(3000);
    }
    {
        LoggerRun next({"--port", run.Port(), "--plik", file.string(), "--cicho"}, run.folder.path);
        ASSERT_TRUE(WaitFor(
            [&] {
                const std::string text = ReadAll(trail);
                return text.find("przerwane uruchomienie") != std::string::npos &&
                       text.find("nagranie otwarte", text.rfind("start programu")) !=
                           std::string::npos;
            },
            15000));
        next.Signal(SIGINT);
        ASSERT_EQ(next.Wait(3000), 0);
    }
    std::vector<AuditLine> lines;
    const std::string written = ReadAll(trail);
    const std::vector<std::string_view> text = CsvLines(written);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text[0], kAuditHeader);
    for (std::string_view line : text) {
        AuditLine read;
        if (ReadAuditLine(line, read))
            lines.push_back(read);
    }
    std::vector<std::string> events;
    for (const AuditLine& line : lines) {
        events.push_back(line.event + (line.event == audit::kEnd ? " " + line.details : ""));
        EXPECT_EQ(line.program, "dazod8o-log");
        EXPECT_EQ(line.user, SystemUserName());
    }
    const std::vector<std::string> expected = {
        "start programu", "termometr znaleziony", "nagranie otwarte", "termometr utracony",
        "termometr wrócił", "nagranie zamknięte", "koniec programu sygnał SIGTERM",
        // the killed run: no end of its own
        "start programu", "termometr znaleziony", "nagranie otwarte",
        // the next says so
        "przerwane uruchomienie", "start programu", "termometr znaleziony", "nagranie otwarte",
        "nagranie zamknięte", "koniec programu sygnał SIGINT"};
    EXPECT_EQ(events, expected);
    EXPECT_EQ(CheckChain(trail).state, ChainState::Intact) << ChainCheckText(CheckChain(trail));

    // One letter changed in the fifth line ("termometr utracony"): the check
    // names it.
    std::string changed = ReadAll(trail);
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i)
        at = changed.find('\n', at) + 1;
    changed[changed.find("termometr", at)] = 'T';
    WriteAll(trail, changed);
    const ChainCheck check = CheckChain(trail);
    EXPECT_EQ(check.state, ChainState::Changed);
    EXPECT_EQ(check.line, 5u);
}

// Each row of the logger's CSV says its zone: two runs in two zones append to
// one file, headed once. A file begun without "strefa" (an earlier
// version's) is continued in its own columns, and the logger says so; its
// rows are the local times of the zone they were written in.
TEST(Logger, EachCsvRowSaysItsZoneAndAFileBegunWithoutOneKeepsItsColumns) {
    const std::string oldHeader = CsvHeader(true, kPlainCsv, false);
    const struct {
        const char* name;
        std::string before;
        bool zoned;
    } cases[] = {
        {"nowy.csv", "", true},
        {"stary.csv", oldHeader + "0001,12:00:01,21.5,,,,,,,,2027-01-15 12:00:00.000\r\n", false},
    };
    const struct {
        const char* tz;
        const char* zone;
    } runs[] = {{"<+01>-1", "+01:00"}, {"<+0530>-5:30", "+05:30"}};
    SimTiming timing;
    timing.unsolicitedMs = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimRun sim(timing);
        const fs::path file = sim.folder.path / c.name;
        if (!c.before.empty())
            WriteAll(file, c.before);
        struct Run {
            std::int64_t from, to;
            std::size_t lines; // the file's after it
        };
        std::vector<Run> done;
        for (const auto& run : runs) {
            SCOPED_TRACE(run.tz);
            const std::size_t before = LineCount(ReadAll(file));
            const std::int64_t from = ReceiptNow().unixMs;
            LoggerRun logger({"--port", sim.Port(), "--plik", file.string(), "--cicho"},
                             sim.folder.path, {{"TZ", run.tz}});
            ASSERT_TRUE(WaitFor([&] { return LineCount(ReadAll(file)) >= before + 4; }, 15000))
                << logger.Err();
            logger.Signal(SIGTERM);
            ASSERT_EQ(logger.Wait(2000), 0) << logger.Err();
            EXPECT_EQ(logger.Err().find("nie ma kolumny strefa") != std::string::npos, !c.zoned)
                << logger.Err();
            done.push_back({from, ReceiptNow().unixMs, LineCount(ReadAll(file))});
        }
        const std::string text = ReadAll(file);
        const std::vector<std::string_view> lines = CsvLines(text);
        ASSERT_EQ(lines.size(), done.back().lines);
        EXPECT_EQ(std::string(lines[0]) + "\r\n", CsvHeader(true, kPlainCsv, c.zoned));
        const CsvReceiptColumns columns = FindCsvReceiptColumns(SplitCsvLine(lines[0], ','));
        std::size_t line = c.before.empty() ? 1 : LineCount(c.before);
        for (std::size_t r = 0; r < done.size(); ++r) {
            ZoneForTest inZone(runs[r].tz); // for the rows without a zone
            for (; line < done[r].lines; ++line) {
                SCOPED_TRACE(lines[line]);
                const std::vector<std::string> fields = SplitCsvLine(lines[line], ',');
                ASSERT_EQ(fields.size(), c.zoned ? 12u : 11u);
                if (c.zoned) {
                    EXPECT_EQ(fields[11], runs[r].zone);
                }
                ReceiptTime time;
                ASSERT_TRUE(ReadCsvReceipt(fields, columns, std::nullopt, time));
                EXPECT_GE(time.unixMs, done[r].from);
                EXPECT_LE(time.unixMs, done[r].to);
            }
        }
        // Both runs on one chain, begun beside an older version's lines.
        EXPECT_EQ(ChainCheckText(CheckChain(file)),
                  c.before.empty()
                      ? "nienaruszony"
                      : "nienaruszony od wiersza 3 (wcześniejsze wiersze bez łańcucha)");
        std::string changed = text;
        std::size_t at = 0;
        for (int i = 0; i < 3; ++i)
            at = changed.find('\n', at) + 1;
        changed[at] ^= 1; // the number in line 4
        WriteAll(file, changed);
        EXPECT_EQ(ChainCheckText(CheckChain(file)), "zmieniony wiersz 4");
    }
}

// Four seconds at one request a second give about four readings. The bounds of 3 and 5 leave room
// for the search's probe and for a request that falls at the very end.
TEST(Logger, RequestsAMeasurementEverySoManySeconds) {
    SimRun run(SimTiming{}); // answers requests only
    LoggerRun logger({"--port", run.Port(), "--co", "1", "--czas", "4"}, run.folder.path);
    EXPECT_EQ(logger.Wait(15000), 0) << logger.Err();
    // The search's probe, then one request a second.
    const std::size_t printed = NumbersPrinted(logger.Out()).size();
    EXPECT_GE(printed, 3u);
    EXPECT_LE(printed, 5u);
    EXPECT_NE(run.sim.Received().find(std::string(">T\0", 3)), std::string::npos);
}

// A file the logger cannot open for writing is said at once, with the
// reason, and ends it with code 4, before the search.
TEST(Logger, AFileItCannotWriteIsRefusedAtOnceWithItsReason) {
    Folder folder;
    const fs::path readOnly = folder.path / "tylko-odczyt.txt";
    WriteAll(readOnly, "N:0001;");
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read);
    const struct {
        const char* name;
        fs::path file;
        const char* reason;
        bool asRoot; // root writes where others may not
    } cases[] = {
        {"no such folder", folder.path / "brak" / "p.txt", "nie ma takiego katalogu", true},
        {"read only", readOnly, "brak uprawnień do zapisu", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.asRoot && geteuid() == 0)
            continue;
        LoggerRun run({"--port", (folder.path / "brak-portu").string(), "--plik", c.file.string()},
                      folder.path);
        EXPECT_EQ(run.Wait(10000), 4);
        EXPECT_EQ(run.Err(), "dazod8o-log: nie można pisać do pliku " + c.file.string() + ": " +
                                 c.reason + "\n");
    }
    // The chain beside the file, when it may not be written, the same way.
    if (geteuid() != 0) {
        const fs::path file = folder.path / "pomiary.csv";
        WriteAll(ChainPathOf(file), "");
        fs::permissions(ChainPathOf(file), fs::perms::owner_read | fs::perms::group_read);
        LoggerRun run({"--port", (folder.path / "brak-portu").string(), "--plik", file.string()},
                      folder.path);
        EXPECT_EQ(run.Wait(10000), 4);
        EXPECT_EQ(run.Err(), "dazod8o-log: nie można pisać do pliku " + file.string() +
                                 ".lancuch: brak uprawnień do zapisu\n");
    }
}

// The logger's file deleted while it logs: made again with every reading it
// held, said once, and logging goes on into it.
TEST(Logger, ItsFileDeletedWhileLoggingComesBackWhole) {
    SimTiming timing;
    timing.unsolicitedMs = 100;
    SimRun run(timing);
    const fs::path file = run.folder.path / "pomiary.txt";
    LoggerRun logger({"--port", run.Port(), "--plik", file.string()}, run.folder.path);
    ASSERT_TRUE(logger.WaitForLines(8, 15000)) << logger.Err();
    fs::remove(file);
    ASSERT_TRUE(logger.WaitForLines(20, 15000)) << logger.Err();
    logger.Signal(SIGTERM);
    EXPECT_EQ(logger.Wait(2000), 0) << logger.Err();
    // Every reading printed is in the file, in order, and nothing else.
    const std::vector<std::string> printed = NumbersPrinted(logger.Out());
    EXPECT_GE(printed.size(), 20u);
    EXPECT_EQ(NumbersInFile(file), printed);
    const std::string err = logger.Err();
    std::size_t told = 0;
    for (std::size_t at = err.find("zniknął spod swojej nazwy"); at != std::string::npos;
         at = err.find("zniknął spod swojej nazwy", at + 1))
        ++told;
    EXPECT_EQ(told, 1u) << err;
    EXPECT_NE(err.find("wszystko, co zawierał, zapisano od nowa w pliku " + file.string() +
                       ", zapis trwa dalej"),
              std::string::npos)
        << err;
    EXPECT_EQ(ChainCheckText(CheckChain(file)), "nienaruszony");
}

} // namespace

// The common options by one letter, each the same as its long name.
TEST(LoggerArguments, ShortNamesAreTheLongOnes) {
    LoggerOptions options;
    std::string problem;
    ASSERT_EQ(ParseLoggerArguments({"-p", "com3", "-c", "10", "-f", "a.CSV", "-m",
                                    "mqtt://h:1884/lab", "--ha", "-t", "60", "-q", "-w"},
                                   options, problem),
              LoggerCommand::Run)
        << problem;
    EXPECT_TRUE(options.waitForPort);
    EXPECT_EQ(ComPortNumber(options.port), 3);
    EXPECT_EQ(options.requestSeconds, 10);
    EXPECT_EQ(options.durationSeconds, 60);
    EXPECT_EQ(options.mqtt.port, 1884);
    EXPECT_TRUE(options.quiet && options.homeAssistant && IsCsvFileName(options.file));
    ASSERT_EQ(ParseLoggerArguments({"-o", "b.txt"}, options, problem), LoggerCommand::Run);
    EXPECT_EQ(options.file, "b.txt");
    EXPECT_EQ(ParseLoggerArguments({"-h"}, options, problem), LoggerCommand::Help);
    EXPECT_EQ(ParseLoggerArguments({"-V"}, options, problem), LoggerCommand::Version);
    ASSERT_EQ(ParseLoggerArguments({"-o", "b.txt"}, options, problem), LoggerCommand::Run);
    EXPECT_FALSE(options.waitForPort); // waiting only when asked
    EXPECT_EQ(ParseLoggerArguments({"-x"}, options, problem), LoggerCommand::Bad);
    EXPECT_EQ(problem, "nieznana opcja -x");
    const std::string help = LoggerHelpText();
    for (const char* shown :
         {"-p, --port", "-c, --co", "-f, -o, --plik", "-m, --mqtt", "-t, --czas", "-q, --cicho",
          "-w, --czekaj", "-h, --help", "-V, --version"})
        EXPECT_NE(help.find(shown), std::string::npos) << shown;
}

// How a run ends, by what became of its file meanwhile: code 4 whenever
// readings did not stay in it, also when none was left waiting for it.
TEST(Logger, ExitCodeSaysWhetherTheFileKeptEveryReading) {
    const auto removeFolder = [](const fs::path& file) { fs::remove_all(file.parent_path()); };
    const struct {
        const char* name;
        std::function<void(const fs::path& file)> meanwhile;
        bool readingsAfter; // more come before the stop
        int code;
        const char* said; // on stderr
    } cases[] = {
        {"untouched", [](const fs::path&) {}, true, 0, "koniec"},
        {"its folder removed", removeFolder, true, 4, "nie zapisano"},
        {"its folder removed at the end", removeFolder, false, 4, "nie można pisać do pliku"},
        {"replaced by a folder",
         [](const fs::path& file) {
             fs::remove(file);
             fs::create_directory(file);
         },
         true, 0, "zapis trwa dalej"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimTiming timing;
        timing.unsolicitedMs = c.readingsAfter ? 100 : 3000;
        SimRun run(timing);
        fs::create_directory(run.folder.path / "dane");
        const fs::path file = run.folder.path / "dane" / "pomiary.txt";
        LoggerRun logger({"-p", run.Port(), "-f", file.string()}, run.folder.path);
        ASSERT_TRUE(logger.WaitForLines(c.readingsAfter ? 5 : 1, 15000)) << logger.Err();
        // Written before the file goes.
        ASSERT_TRUE(WaitFor([&] { return !ReadAll(file).empty(); }, 5000));
        c.meanwhile(file);
        if (c.readingsAfter) {
            ASSERT_TRUE(logger.WaitForLines(10, 15000)) << logger.Err();
        }
        logger.Signal(SIGTERM);
        EXPECT_EQ(logger.Wait(5000), c.code) << logger.Err();
        EXPECT_NE(logger.Err().find(c.said), std::string::npos) << logger.Err();
    }
}

// The settings file: the long options' names as keys of [Rejestrator], the
// sensors' names in [Czujniki]; the command line over it; anything it cannot
// take refused with the file and the key named.
TEST(LoggerSettingsFile, KeysAreTheOptionsAndTheCommandLineWins) {
    Folder folder;
    const fs::path file = folder.path / "zamrazarka.conf";
    WriteAll(file, "# dazod8o-log\n[Rejestrator]\nport = /dev/ttyUSB0\nco=10\nplik=/var/a.csv\n"
                   "mqtt=mqtt://jan@broker/lab\nhaslo_plik=/etc/h\nha=tak\nnazwa=zamrażarka\n"
                   "czas=3600\ncicho=1\nczekaj=tak\n[Czujniki]\nT1=komora\nT8=drzwi\n");
    struct Case {
        const char* name;
        std::vector<std::string> arguments; // after --ustawienia FILE
        std::function<void(const LoggerOptions&)> check;
    };
    const Case cases[] = {
        {"the file alone",
         {},
         [](const LoggerOptions& o) {
             EXPECT_EQ(o.port, "/dev/ttyUSB0");
             EXPECT_EQ(o.requestSeconds, 10);
             EXPECT_EQ(o.file, "/var/a.csv");
             EXPECT_EQ(o.mqtt.user, "jan");
             EXPECT_EQ(o.mqtt.prefix, "lab");
             EXPECT_EQ(o.passwordFile, "/etc/h");
             EXPECT_TRUE(o.homeAssistant && o.quiet && o.waitForPort);
             EXPECT_EQ(o.name, "zamrażarka");
             EXPECT_EQ(o.durationSeconds, 3600);
             EXPECT_EQ(o.sensorNames.Name(0), "komora");
             EXPECT_EQ(o.sensorNames.Name(7), "drzwi");
             EXPECT_EQ(o.sensorNames.Name(1), "");
         }},
        {"options after it",
         {"--co", "5", "-p", "COM2", "--nazwa", "kuchnia"},
         [](const LoggerOptions& o) {
             EXPECT_EQ(o.requestSeconds, 5);
             EXPECT_EQ(o.port, "COM2");
             EXPECT_EQ(o.name, "kuchnia");
             EXPECT_EQ(o.file, "/var/a.csv");
         }},
        {"options before it",
         {"-c", "7", "--mqtt=mqtt://h/inny"},
         [](const LoggerOptions& o) {
             EXPECT_EQ(o.requestSeconds, 7);
             EXPECT_EQ(o.mqtt.prefix, "inny");
             EXPECT_EQ(o.mqtt.user, "");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = c.arguments;
        if (std::string(c.name) == "options before it") {
            arguments.push_back("-u");
            arguments.push_back(file.string());
        } else {
            arguments.insert(arguments.begin(), {"--ustawienia", file.string()});
        }
        LoggerOptions options;
        std::string problem;
        ASSERT_EQ(ParseLoggerArguments(arguments, options, problem), LoggerCommand::Run) << problem;
        c.check(options);
    }
}

TEST(LoggerSettingsFile, WhatItCannotTakeIsRefusedNamingTheFileAndTheKey) {
    Folder folder;
    const fs::path file = folder.path / "u.conf";
    struct Case {
        const char* text;
        std::vector<const char*> said;
        bool namesFile = true; // false: a problem of the options together
    };
    const Case cases[] = {
        {"[Rejestrator]\nszybko=1\n", {"nieznany klucz szybko"}},
        {"[Rejestrator]\nhaslo-plik=/etc/h\n", {"nieznany klucz haslo-plik"}},
        {"[Rejestrator]\nco=pięć\n", {"co=pięć", "--co wymaga liczby sekund"}},
        {"[Rejestrator]\nha=może\n", {"ha=może", "tak lub nie"}},
        {"[Rejestrator]\nport=\n", {"port=", "pusta nazwa portu"}},
        {"[Rejestrator]\nnazwa=lab/1\n", {"nazwa=lab/1", "znaków /, + ani #"}},
        {"[Rejestrator]\nmqtt=http://h\n", {"mqtt=http://h", "zły adres brokera"}},
        {"[Rejestrator]\nha=tak\n", {"--ha wymaga opcji --mqtt"}, false},
        {"[Rejestrator]\nco=1\nco=2\n", {"u.conf"}},
        {"[Czujniki]\nT9=komora\n", {"[Czujniki]", "T9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WriteAll(file, c.text);
        LoggerOptions options;
        std::string problem;
        EXPECT_EQ(ParseLoggerArguments({"-u", file.string()}, options, problem),
                  LoggerCommand::Bad);
        for (const char* piece : c.said)
            EXPECT_NE(problem.find(piece), std::string::npos) << problem;
        if (c.namesFile) {
            EXPECT_NE(problem.find(file.string()), std::string::npos) << problem;
        }
    }
    // A password in the file is for anyone who may read it: refused, never shown.
    WriteAll(file, "[Rejestrator]\nmqtt=mqtt://jan:Tajne-7@broker/lab\n");
    LoggerOptions options;
    std::string problem;
    EXPECT_EQ(ParseLoggerArguments({"-u", file.string()}, options, problem), LoggerCommand::Bad);
    EXPECT_NE(problem.find("haslo_plik"), std::string::npos) << problem;
    EXPECT_EQ(problem.find("Tajne"), std::string::npos) << problem;
    EXPECT_EQ(ParseLoggerArguments({"-u", (folder.path / "brak.conf").string()}, options, problem),
              LoggerCommand::Bad);
    EXPECT_NE(problem.find("nie ma takiego pliku"), std::string::npos) << problem;

    // The program says it and ends with code 2, before any search.
    WriteAll(file, "[Rejestrator]\nszybko=1\n");
    LoggerRun run({"--ustawienia", file.string()}, folder.path);
    EXPECT_EQ(run.Wait(5000), 2);
    EXPECT_NE(run.Err().find("plik ustawień " + file.string()), std::string::npos) << run.Err();
    EXPECT_NE(run.Err().find("nieznany klucz szybko"), std::string::npos) << run.Err();
    EXPECT_EQ(run.Err().find("szukam"), std::string::npos) << run.Err();
    const std::string help = LoggerHelpText();
    for (const char* shown : {"-n, --nazwa NAZWA", "-u, --ustawienia PLIK"})
        EXPECT_NE(help.find(shown), std::string::npos) << shown;
}

namespace {

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

constexpr const char* kWaitingWords = "czekam na termometr na porcie";

} // namespace

// --czekaj: a port that is not there yet at start (an adapter plugged in
// late) is waited for, said once, and logging starts when it comes.
TEST(Logger, WaitsForAPortThatComesLater) {
    Folder folder;
    const fs::path tty = folder.path / "tty";
    const fs::path file = folder.path / "pomiary.csv";
    LoggerRun logger({"--port", tty.string(), "--czekaj", "--plik", file.string()}, folder.path);
    ASSERT_TRUE(
        WaitFor([&] { return logger.Err().find(kWaitingWords) != std::string::npos; }, 10000))
        << logger.Err();
    // Two searches more find nothing: still said once.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    EXPECT_EQ(logger.Wait(0), -1) << logger.Err();
    SimTiming timing;
    timing.unsolicitedMs = 100;
    PtyThermometer sim(SimOptions{}, timing);
    ASSERT_TRUE(sim.Start(tty.string()));
    ASSERT_TRUE(logger.WaitForLines(5, 30000)) << logger.Err();
    logger.Signal(SIGTERM);
    EXPECT_EQ(logger.Wait(2000), 0) << logger.Err();
    EXPECT_EQ(Occurrences(logger.Err(), kWaitingWords), 1u) << logger.Err();
    EXPECT_EQ(Occurrences(logger.Err(), "termometr na porcie tty"), 1u) << logger.Err();
    EXPECT_EQ(Occurrences(logger.Err(), "nie znaleziono termometru"), 0u) << logger.Err();
    // Every reading printed is in the file.
    EXPECT_EQ(LineCount(ReadAll(file)), NumbersPrinted(logger.Out()).size() + 1);
}

// A stop while waiting ends it at once and cleanly, whatever pause it is in.
TEST(Logger, AStopWhileWaitingEndsItCleanly) {
    for (const int afterMs : {0, 1500}) {
        SCOPED_TRACE(afterMs);
        Folder folder;
        LoggerRun logger({"-p", (folder.path / "brak").string(), "-w", "-q"}, folder.path);
        ASSERT_TRUE(
            WaitFor([&] { return logger.Err().find(kWaitingWords) != std::string::npos; }, 10000))
            << logger.Err();
        std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
        const auto stop = std::chrono::steady_clock::now();
        logger.Signal(SIGTERM);
        EXPECT_EQ(logger.Wait(2000), 0) << logger.Err();
        EXPECT_LT(std::chrono::steady_clock::now() - stop, std::chrono::seconds(2));
        EXPECT_EQ(Occurrences(logger.Err(), kWaitingWords), 1u) << logger.Err();
        EXPECT_EQ(logger.Err().find("nie znaleziono termometru"), std::string::npos);
    }
}
