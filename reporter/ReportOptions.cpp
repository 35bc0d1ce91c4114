/*
 * Runs the command-line report tool, from its arguments to its exit code. ParseReportArguments
 * fills the options and names the command; the caller then runs RunReport or RunCheck, or shows
 * the help. RunReport gathers settings, logs and period into one request, streams the inputs
 * through a ReportScan and writes the PDF. RunCheck compares finished reports with their source
 * files and other files with their hash chains. Both tell the user what happened through `say` and
 * return the exit code.
 */
#include "reporter/ReportOptions.h"

#include "alarms/AlarmSettings.h"
#include "base/HashChain.h"
#include "base/InputFile.h"
#include "base/KeyFile.h"
#include "base/Sha256.h"
#include "readings/ReceiptText.h"
#include "readings/SensorNames.h"
#include "recording/Recorder.h"
#include "report/Report.h"
#include "report/ReportInput.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

namespace fs = std::filesystem;

namespace dazod8o {

namespace {

constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

// Reads a list such as "1,2,5" into the flags at indexes 0, 1 and 4. Repeated numbers do no harm.
// On failure `sensors` is left as it was, because the choice is built in a copy.
bool ReadSensorList(const std::string& text, std::array<bool, kSensors>& sensors) {
    std::array<bool, kSensors> chosen{};
    std::size_t at = 0;
    bool any = false;
    // The end itself is included, so a trailing comma yields one more, empty item and is refused,
    // as is an empty text.
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find(',', at), text.size());
        const std::string item = text.substr(at, end - at);
        if (item.size() != 1 || item[0] < '1' || item[0] > '8')
            return false;
        chosen[static_cast<std::size_t>(item[0] - '1')] = true;
        any = true;
        at = end + 1;
    }
    if (!any)
        return false;
    sensors = chosen;
    return true;
}

// "2027-01-02 08:00", with seconds, a "T", and an offset ("+01:00", "Z")
// after it, or a date alone.
bool ReadTimeOption(const std::string& text, ReportTimeOption& time, bool& dateOnly) {
    std::string clock = text;
    time.offsetMinutes.reset();
    // A date alone must not be searched for an offset: the last six characters of "2027-01-02" are
    // "-01-02", which begins like one.
    if (clock.size() > 10) {
        if (clock.back() == 'Z') {
            clock.pop_back();
            time.offsetMinutes = 0;
        } else if (clock.size() >= 16) {
            // In "2027-01-02 08:00" the last six characters begin with a space, so there is no
            // offset. In "2027-01-02 08:00+01:00" they are "+01:00", which is cut off and gives 60
            // minutes.
            const std::string tail = clock.substr(clock.size() - 6);
            int minutes;
            if ((tail[0] == '+' || tail[0] == '-') && ReadReceiptOffsetText(tail, minutes)) {
                time.offsetMinutes = minutes;
                clock.resize(clock.size() - 6);
                while (!clock.empty() && clock.back() == ' ')
                    clock.pop_back();
            }
        }
    }
    // Judged after the zone is removed, so a date with an offset also counts as a date alone.
    // Whether the ten characters are a date is left to ReadLocalTime.
    dateOnly = clock.size() == 10;
    return ReadLocalTime(clock, time.localMs);
}

} // namespace

// Works on a copy and assigns `options` only for Check and Run, so a refused command line leaves
// them untouched and sets `problem`. Help and Version return at once, whatever follows them.
ReportCommand ParseReportArguments(const std::vector<std::string>& arguments,
                                   ReportOptions& options, std::string& problem) {
    ReportOptions parsed;
    bool anyPeriod = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::string value;
        bool hasValue = false;
        // Only long options are split at the equals sign. An input file called "a=b.txt" keeps its
        // whole name.
        if (const std::size_t equals = name.find('=');
            name.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            hasValue = true;
        }
        if (name == "-h" || name == "--help")
            return ReportCommand::Help;
        if (name == "-V" || name == "--version")
            return ReportCommand::Version;
        if (name == "-o")
            name = "--wyjscie";
        if (name == "--sprawdz") {
            if (hasValue) {
                problem = "opcja --sprawdz nie przyjmuje wartości (pliki podaje się po niej)";
                return ReportCommand::Bad;
            }
            // A switch, not an option with a value: the files to check are collected as ordinary
            // inputs, before or after it.
            parsed.check = true;
            continue;
        }
        if (name == "--ostatnie-24h") {
            if (hasValue) {
                problem = "opcja --ostatnie-24h nie przyjmuje wartości";
                return ReportCommand::Bad;
            }
            parsed.last24Hours = true;
            continue;
        }
        // Names are looked up before a value is taken, so an unknown option is reported itself and
        // does not swallow the next argument. An option added here also needs its branch below, or
        // its value is dropped.
        static const char* const kWithValue[] = {
            "--wyjscie",  "--od",           "--do",
            "--tytul",    "--sprawdzajacy", "--sporzadzajacy",
            "--czujniki", "--ustawienia",   "--dziennik-alarmow",
            "--dziennik", "--urzadzenie",   "--czcionki"};
        bool known = false;
        for (const char* option : kWithValue)
            known = known || name == option;
        if (!known) {
            // A lone "-" is not an option and goes in as a file name.
            if (name.size() > 1 && name[0] == '-') {
                problem = "nieznana opcja " + name;
                return ReportCommand::Bad;
            }
            parsed.inputs.push_back(name);
            continue;
        }
        if (!hasValue) {
            if (i + 1 >= arguments.size()) {
                problem = "opcja " + name + " wymaga wartości";
                return ReportCommand::Bad;
            }
            // The next argument is the value whatever it looks like, and stepping over it keeps it
            // from being read as an option or input. A repeated option replaces its earlier value.
            value = arguments[++i];
        }
        if (name == "--wyjscie") {
            parsed.output = value;
        } else if (name == "--od" || name == "--do") {
            ReportTimeOption time;
            bool dateOnly = false;
            if (!ReadTimeOption(value, time, dateOnly)) {
                problem = "zła data w opcji " + name + ": „" + value +
                          "” (przykład: 2027-01-02 08:00, 2027-01-02 08:00+01:00 albo 2027-01-02)";
                return ReportCommand::Bad;
            }
            // The start of a date alone is its midnight, which is already right. For the end, a
            // day less one millisecond is added: 2027-01-02 becomes 23:59:59.999, so the next
            // midnight stays outside.
            if (name == "--od") {
                parsed.from = time;
            } else {
                // A date alone: the whole of that day.
                if (dateOnly)
                    time.localMs += kDayMs - 1;
                parsed.to = time;
            }
            anyPeriod = true;
        } else if (name == "--tytul") {
            parsed.title = value;
        } else if (name == "--sprawdzajacy") {
            parsed.checkedBy = value;
        } else if (name == "--sporzadzajacy") {
            parsed.preparedBy = value;
        } else if (name == "--czujniki") {
            if (!ReadSensorList(value, parsed.sensors)) {
                problem = "zła lista czujników: „" + value + "” (przykład: 1,2,5)";
                return ReportCommand::Bad;
            }
        } else if (name == "--ustawienia") {
            parsed.settings = value;
        } else if (name == "--dziennik-alarmow") {
            parsed.alarmLog = value;
        } else if (name == "--dziennik") {
            parsed.auditTrail = value;
        } else if (name == "--urzadzenie") {
            parsed.device = value;
        } else if (name == "--czcionki") {
            parsed.fontFolder = value;
        }
    }
    // Checked after the loop because the options may come in either order.
    if (parsed.last24Hours && anyPeriod) {
        problem = "opcji --ostatnie-24h nie łączy się z --od ani --do";
        return ReportCommand::Bad;
    }
    // With one end in this PC's zone and one with an offset, the order is
    // known only once the zone is applied, when the report is made.
    if (parsed.from && parsed.to &&
        parsed.from->offsetMinutes.has_value() == parsed.to->offsetMinutes.has_value() &&
        parsed.from->localMs - std::int64_t{parsed.from->offsetMinutes.value_or(0)} * 60000 >
            parsed.to->localMs - std::int64_t{parsed.to->offsetMinutes.value_or(0)} * 60000) {
        // Both ends are compared less their offsets: from 10:00+02:00 to 09:00+00:00 is accepted,
        // being 08:00 to 09:00 UTC. Equal ends are accepted too.
        problem = "początek okresu (--od) jest po jego końcu (--do)";
        return ReportCommand::Bad;
    }
    // A check writes no file, so it must be decided before an output name is demanded.
    if (parsed.check) {
        if (parsed.inputs.empty()) {
            problem = "nie podano plików do sprawdzenia";
            return ReportCommand::Bad;
        }
        options = parsed;
        return ReportCommand::Check;
    }
    if (parsed.inputs.empty()) {
        problem = "nie podano pliku wejściowego";
        return ReportCommand::Bad;
    }
    if (parsed.output.empty()) {
        problem = "nie podano pliku raportu (-o PLIK.pdf)";
        return ReportCommand::Bad;
    }
    options = parsed;
    return ReportCommand::Run;
}

// The option names, defaults and exit codes are written out by hand here, so a change in the
// parser or in the codes must be repeated in this text.
std::string ReportHelpText() {
    return "Użycie: dazod8o-raport [OPCJE] PLIK_WEJŚCIOWY... -o PLIK.pdf\n"
           "Raport PDF z pomiarów okresu: wykres, minimum, maksimum, średnia i MKT każdego\n"
           "czujnika, czas poza granicami, alarmy, przerwy i miejsce na podpisy.\n"
           "PLIK_WEJŚCIOWY: plik pomiarów (.txt, także zapis z czasami .czasy i przerwami\n"
           ".przerwy obok) albo CSV programu lub dazod8o-log (kolumny „odebrano” i „strefa”).\n"
           "Kilka plików (np. zapisy miesiąca albo rotowane CSV) daje jeden okres w kolejności\n"
           "czasu. Przerwy, przekroczenia granic i zaniki czujników są wyznaczane z odczytów.\n"
           "\n"
           "  -o, --wyjscie PLIK        plik raportu (PDF)\n"
           "      --od CZAS             od tej chwili (2027-01-02 08:00, 2027-01-02 08:00+01:00\n"
           "                            albo 2027-01-02; bez przesunięcia: strefa komputera)\n"
           "      --do CZAS             do tej chwili (sama data: do końca dnia)\n"
           "      --ostatnie-24h        ostatnie 24 godziny\n"
           "      --tytul TEKST         tytuł raportu\n"
           "      --sporzadzajacy KTO   kto sporządził raport\n"
           "      --sprawdzajacy KTO    kto go sprawdza\n"
           "      --urzadzenie TEKST    nazwa lub numer termometru\n"
           "      --czujniki LISTA      czujniki w raporcie, np. 1,2,5 (domyślnie wszystkie)\n"
           "      --ustawienia PLIK     granice alarmów [Alarmy], nazwy czujników [Czujniki]\n"
           "                            i wzorcowanie [Kalibracja] (T1=świadectwo;data;ważne do)\n"
           "      --dziennik-alarmow PLIK  dziennik alarmów (alarmy.csv)\n"
           "      --dziennik PLIK       dziennik zdarzeń (dziennik.csv): zmiany ustawień,\n"
           "                            potwierdzenia, utraty termometru i uruchomienia w okresie\n"
           "      --czcionki FOLDER     folder czcionek DejaVuSans.ttf i DejaVuSans-Bold.ttf\n"
           "      --sprawdz PLIK...     sprawdza zapisy, pliki CSV, dzienniki zdarzeń (łańcuch\n"
           "                            skrótów SHA-256 obok, PLIK.lancuch) i raporty PDF (ich\n"
           "                            pliki źródłowe, gdy są pod ręką): kod 0 nienaruszony,\n"
           "                            5 zmieniony (pierwszy niezgodny wiersz), 3 nieczytelny,\n"
           "                            6 nie do sprawdzenia (plik ze starszej wersji)\n"
           "  -h, --help                ta pomoc\n"
           "  -V, --version             wersja programu\n"
           "\n"
           "Kody wyjścia: 0 raport zapisany, 2 złe argumenty (także plik raportu będący\n"
           "plikiem wejściowym), 3 brak lub błąd pliku wejściowego, 4 raport nie zapisany.\n";
}

namespace {

// A time of --od (`earliest`) or --do as UTC ms: a wall-clock time of the
// autumn's repeated hour takes both of its passes, which `note` says.
std::int64_t Resolve(const ReportTimeOption& time, bool earliest, std::string& note) {
    // A given offset fixes the moment without the PC's zone: 08:00+01:00 is 07:00 UTC.
    if (time.offsetMinutes)
        return time.localMs - std::int64_t{*time.offsetMinutes} * 60000;
    // Without an offset, `earliest` chooses the side of a repeated hour. The note is written only
    // in that case, and otherwise keeps what it held.
    bool repeated = false;
    const std::int64_t ms = PeriodEndOfLocal(time.localMs, earliest, &repeated);
    if (repeated)
        note =
            "Czas " + ReceiptSpreadsheetText(ReceiptTime{time.localMs, 0}, false) +
            " wypada w godzinie powtórzonej przy zmianie czasu: okres obejmuje oba jej przejścia.";
    return ms;
}

} // namespace

// Makes one report and returns its exit code, stopping at the first step that fails. The output is
// written in the last step, so an earlier failure leaves no report behind. What the scan needs
// must be in the request before the step that reads it.
int RunReport(const ReportOptions& options, const std::function<void(const std::string&)>& say) {
    ReportRequest request;
    request.sensors = options.sensors;
    request.title = options.title;
    request.checkedBy = options.checkedBy;
    request.preparedBy = options.preparedBy;
    request.deviceName = options.device;
    request.version = DAZOD8O_VERSION;
    // Read once and used again as the end of the last 24 hours, so the report's own time and its
    // period agree.
    request.madeAt = ReceiptNow();
    request.fontFolder = fs::u8path(options.fontFolder);

    // The report never goes over a file it reads, under any name.
    const fs::path output = fs::u8path(options.output);
    // Every path the report may read, gathered before any is opened. The companions of each input
    // are listed whether or not they exist: its times, its gaps and its hash chain.
    std::vector<std::string> read = options.inputs;
    for (const std::string& input : options.inputs) {
        for (const char* extension : {kTimesExtension, kGapsExtension}) {
            fs::path beside = fs::u8path(input);
            // The extension is replaced, not appended, so the companion of "a.txt" is sought under
            // the name "a" with the other extension.
            beside.replace_extension(extension);
            read.push_back(beside.u8string());
        }
        read.push_back(ChainPathOf(fs::u8path(input)).u8string());
    }
    if (!options.settings.empty())
        read.push_back(options.settings);
    if (!options.alarmLog.empty())
        read.push_back(options.alarmLog);
    if (!options.auditTrail.empty())
        read.push_back(options.auditTrail);
    // Compares the files themselves rather than the spelling of their names, and before anything
    // is written.
    for (const std::string& input : read)
        if (SameFile(output, fs::u8path(input))) {
            say("Plik raportu " + options.output + " jest plikiem wejściowym " + input +
                ": raport nie może go zastąpić.");
            return kReportExitBadArguments;
        }

    std::vector<ReportInputFile> files;
    std::string problem;
    if (!OpenReportInputs(options.inputs, files, problem)) {
        say(problem);
        return kReportExitInput;
    }
    // The scan copies the gaps in its constructor, so they have to be collected before it is made.
    for (const ReportInputFile& file : files)
        request.gaps.insert(request.gaps.end(), file.gaps.begin(), file.gaps.end());

    if (!options.settings.empty()) {
        std::string text, ignored;
        InputFile settings;
        if (!OpenInputFile(fs::u8path(options.settings), settings, problem) ||
            !ReadReportFile(fs::u8path(options.settings), text, ignored)) {
            say("Nie można odczytać pliku ustawień " + options.settings +
                (problem.empty() ? std::string(".") : ": " + problem));
            return kReportExitInput;
        }
        // Faults in the settings do not stop the report: they are told to the user, and the run
        // goes on with what SettingsFromFile and ReadSensorNames returned.
        const KeyFile file(text);
        std::vector<SettingsFault> faults;
        request.limits = SettingsFromFile(file, faults);
        std::vector<std::string> nameProblems;
        request.names = ReadSensorNames(file, &nameProblems);
        const std::string notice = SettingsNotice(faults, file.Problems(), options.settings);
        if (!notice.empty())
            say(notice);
        for (const std::string& p : nameProblems)
            say(p);
        // Keys count from T1 while the array counts from 0. A sensor without a key keeps its empty
        // calibration.
        for (int n = 0; n < kSensors; ++n)
            if (const auto value = file.Get("Kalibracja", "T" + std::to_string(n + 1)))
                request.calibration[static_cast<std::size_t>(n)] = *value;
    }
    // Kept apart from the list of alarms: a log that was given but holds no alarm is still a known
    // log.
    request.alarmLogKnown = !options.alarmLog.empty();
    if (!options.alarmLog.empty()) {
        InputFile log;
        if (!OpenInputFile(fs::u8path(options.alarmLog), log, problem) ||
            !ReadAlarmLog(fs::u8path(options.alarmLog), request.alarms, problem)) {
            say(problem);
            return kReportExitInput;
        }
    }

    // As with the alarm log, an audit trail without events differs from none given. A trail that
    // was named but cannot be read ends the run, rather than giving a report without it.
    request.eventsKnown = !options.auditTrail.empty();
    if (request.eventsKnown) {
        InputFile trail;
        if (!OpenInputFile(fs::u8path(options.auditTrail), trail, problem) ||
            !ReadAuditTrail(fs::u8path(options.auditTrail), request.events, problem)) {
            say(problem);
            return kReportExitInput;
        }
    }

    // The period's ends are UTC ms, and one that is not set leaves that side open. The parser
    // refuses the last 24 hours together with --od or --do, so the assignments below do not
    // compete.
    ReportTimeSpan period;
    if (options.last24Hours) {
        period.toMs = request.madeAt.unixMs;
        period.fromMs = *period.toMs - kDayMs;
    }
    std::string note;
    if (options.from)
        period.fromMs = Resolve(*options.from, true, note);
    if (options.to)
        period.toMs = Resolve(*options.to, false, note);
    // Needed although the parser compares too: it skips a pair with only one offset, and the order
    // of those is known only now that both are UTC.
    if (period.fromMs && period.toMs && *period.fromMs > *period.toMs) {
        say("Początek okresu (--od) jest po jego końcu (--do).");
        return kReportExitBadArguments;
    }
    request.periodNote = note;
    // The asked ends go into the request as well, because Finish compares them with the first and
    // last rows to report the uncovered edges as gaps.
    request.askedFromMs = period.fromMs;
    request.askedToMs = period.toMs;

    // Made once gaps, limits and sensors are complete. It refers to this request, which therefore
    // must stay in place until Finish returns.
    ReportScan scan(request);
    // Rows go to the scan as they are read, while the sources and notes are added to the same
    // request. The scan does not read those two fields.
    if (!StreamReportInputs(files, period, scan, request.sources, request.sourceNotes, problem)) {
        say(problem);
        return kReportExitInput;
    }
    ReportFigures figures = scan.Finish();
    // A period cannot be applied to rows without times of receipt, so this is an error rather than
    // a report on all of them. It needs at least one row; an empty result gets its own message
    // next.
    if (period.fromMs || period.toMs) {
        if (!figures.first.received && !figures.last.received && figures.rows > 0) {
            say("Pliki nie mają czasów odebrania pomiarów: nie można wybrać okresu.");
            return kReportExitInput;
        }
    }
    if (figures.rows == 0) {
        say(period.fromMs || period.toMs ? "Brak pomiarów w wybranym okresie."
                                         : "Pliki nie zawierają żadnego pomiaru.");
        return kReportExitInput;
    }
    // A failure from here on has the output's exit code, which lets a script tell it from bad
    // input.
    if (!WriteReportOf(request, figures, output, {}, problem, true)) {
        say(problem);
        return kReportExitOutput;
    }
    return 0;
}

namespace {

// Turns the five XML entities back into characters. The ampersand comes last: "&amp;lt;" must
// become "&lt;", and with the ampersand first it would go on to become "<". Each search resumes
// after the character just put in, so nothing is unescaped twice.
std::string XmlUnescaped(std::string text) {
    static const std::pair<const char*, const char*> kEntities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [entity, plain] : kEntities)
        for (std::size_t at = text.find(entity); at != std::string::npos;
             at = text.find(entity, at + 1))
            text.replace(at, std::strlen(entity), plain);
    return text;
}

// A report against the sources its metadata names: each found (as named,
// else beside the report) must still have the SHA-256 it had.
int CheckReport(const std::string& name, const fs::path& path, std::string& said) {
    std::string pdf, problem;
    if (!ReadReportFile(path, pdf, problem)) {
        said = problem;
        return kReportExitInput;
    }
    const std::string open = "<pdf:Keywords>", close = "</pdf:Keywords>";
    const std::size_t from = pdf.find(open);
    // A missing opening tag is passed on as "not found", so the one test below covers both tags.
    const std::size_t to = from == std::string::npos ? from : pdf.find(close, from);
    if (to == std::string::npos) {
        said = "raport bez listy plików źródłowych: nie do sprawdzenia";
        return kReportExitUnverifiable;
    }
    // Unescaped before it is split, since the file names in it may contain escaped characters.
    const std::string keywords =
        XmlUnescaped(pdf.substr(from + open.size(), to - from - open.size()));
    const std::string marker = "źródło ";
    std::size_t whole = 0, missing = 0;
    std::string changed;
    for (std::size_t at = keywords.find(marker); at != std::string::npos;
         at = keywords.find(marker, at + 1)) {
        // An entry runs to the next "; ", or to the end of the text for the last one.
        const std::size_t end = std::min(keywords.find("; ", at), keywords.size());
        const std::string entry = keywords.substr(at + marker.size(), end - at - marker.size());
        // "<sha256> <bytes> <name>"
        const std::size_t space = entry.find(' '), second = entry.find(' ', space + 1);
        // A SHA-256 in hex is 64 characters, so the first space must be at index 64. Other text
        // after the marker is skipped without being counted. With no space at all, the search for
        // the second starts again at 0 and this test still refuses the entry.
        if (space != 64 || second == std::string::npos)
            continue;
        const std::string hash = entry.substr(0, 64), source = entry.substr(second + 1);
        // A relative name is looked for from the current folder first; the fallback uses only its
        // last part, next to the report.
        fs::path at1 = fs::u8path(source);
        std::error_code error;
        if (!fs::exists(at1, error))
            at1 = path.parent_path() / fs::u8path(source).filename();
        Sha256Digest digest;
        std::string ignored;
        // A source that exists but cannot be read counts as missing, not as changed: nothing is
        // known about its content.
        if (!fs::exists(at1, error) || !Sha256OfFile(at1, digest, ignored)) {
            ++missing;
            continue;
        }
        // Only the first changed source is remembered, for the message, but the loop goes on
        // through the rest.
        if (DigestHex(digest) == hash)
            ++whole;
        else if (changed.empty())
            changed = source;
    }
    // Tested first, because one changed source settles the matter even if others match or are
    // missing.
    if (!changed.empty()) {
        said = "plik źródłowy " + changed + " zmieniony po sporządzeniu raportu";
        return kReportExitChanged;
    }
    // Covers both a list without a usable entry and one whose sources are all missing. Nothing was
    // compared, so the report is not called intact.
    if (whole == 0) {
        said = "pliki źródłowe raportu niedostępne: nie do sprawdzenia";
        return kReportExitUnverifiable;
    }
    said = "nienaruszony (pliki źródłowe zgodne: " + std::to_string(whole) +
           (missing > 0 ? ", niedostępne: " + std::to_string(missing) : std::string()) + ")";
    (void)name;
    // With some sources missing, the text names how many matched, but the code still says that the
    // check is incomplete.
    return missing > 0 ? kReportExitUnverifiable : 0;
}

// Order of gravity, which the exit codes' own numbers do not follow: changed, then unreadable,
// then unverifiable, then intact.
int Rank(int code) {
    return code == kReportExitChanged        ? 3
           : code == kReportExitInput        ? 2
           : code == kReportExitUnverifiable ? 1
                                             : 0;
}

} // namespace

// Checks each file and says one line about it, going on after a failure so that all are reported.
// The code returned is the gravest one by Rank.
int RunCheck(const ReportOptions& options, const std::function<void(const std::string&)>& say) {
    int worst = 0;
    for (const std::string& name : options.inputs) {
        const fs::path path = fs::u8path(name);
        InputFile file;
        std::string problem, said;
        int code = 0;
        // A report is recognised by its first five bytes, not by its extension. A file shorter
        // than that goes to the hash chain check.
        char head[5] = {};
        if (!OpenInputFile(path, file, problem)) {
            said = problem;
            code = kReportExitInput;
        } else if (file.Read(head, sizeof head) == 5 && std::string(head, 5) == "%PDF-") {
            code = CheckReport(name, path, said);
        } else {
            // Other files are held against the chain kept beside them. Without a chain the result
            // is unverifiable, which is not the same as changed.
            const ChainCheck check = CheckChain(path);
            said = ChainCheckText(check);
            switch (check.state) {
            case ChainState::Intact:
                code = 0;
                break;
            case ChainState::NoChain:
                code = kReportExitUnverifiable;
                break;
            case ChainState::Unreadable:
                code = kReportExitInput;
                break;
            // Every state not named above counts as changed, so a state added to ChainState must
            // get its own case if it means something else.
            default:
                code = kReportExitChanged;
                break;
            }
        }
        say(name + ": " + said);
        // The order of the files does not matter: codes for unverifiable, changed and unreadable
        // in a row give changed. With no inputs the result is 0, but the parser refuses a check
        // without files.
        if (Rank(code) > Rank(worst))
            worst = code;
    }
    return worst;
}

} // namespace dazod8o
