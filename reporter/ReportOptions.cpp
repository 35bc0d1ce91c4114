#include "reporter/ReportOptions.h"

#include "alarms/AlarmSettings.h"
#include "base/KeyFile.h"
#include "readings/SensorNames.h"
#include "report/Report.h"
#include "report/ReportInput.h"

#include <fstream>
#include <iterator>
#include <limits>

namespace fs = std::filesystem;

namespace dazod8o {

namespace {

constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

bool ReadSensorList(const std::string& text, std::array<bool, kSensors>& sensors) {
    std::array<bool, kSensors> chosen{};
    std::size_t at = 0;
    bool any = false;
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

} // namespace

ReportCommand ParseReportArguments(const std::vector<std::string>& arguments,
                                   ReportOptions& options, std::string& problem) {
    ReportOptions parsed;
    bool anyPeriod = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::string value;
        bool hasValue = false;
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
        if (name == "--ostatnie-24h") {
            if (hasValue) {
                problem = "opcja --ostatnie-24h nie przyjmuje wartości";
                return ReportCommand::Bad;
            }
            parsed.last24Hours = true;
            continue;
        }
        static const char* const kWithValue[] = {
            "--wyjscie",    "--od",           "--do",
            "--tytul",      "--sprawdzajacy", "--sporzadzajacy",
            "--czujniki",   "--ustawienia",   "--dziennik-alarmow",
            "--urzadzenie", "--czcionki"};
        bool known = false;
        for (const char* option : kWithValue)
            known = known || name == option;
        if (!known) {
            if (name.size() > 1 && name[0] == '-') {
                problem = "nieznana opcja " + name;
                return ReportCommand::Bad;
            }
            if (!parsed.input.empty()) {
                problem = "podano więcej niż jeden plik wejściowy: " + name;
                return ReportCommand::Bad;
            }
            parsed.input = name;
            continue;
        }
        if (!hasValue) {
            if (i + 1 >= arguments.size()) {
                problem = "opcja " + name + " wymaga wartości";
                return ReportCommand::Bad;
            }
            value = arguments[++i];
        }
        if (name == "--wyjscie") {
            parsed.output = value;
        } else if (name == "--od" || name == "--do") {
            std::int64_t ms;
            if (!ReadLocalTime(value, ms)) {
                problem = "zła data w opcji " + name + ": „" + value +
                          "” (przykład: 2027-01-02 08:00 albo 2027-01-02)";
                return ReportCommand::Bad;
            }
            if (name == "--od") {
                parsed.from = ms;
            } else {
                // A date alone: the whole of that day.
                parsed.to = value.size() == 10 ? ms + kDayMs - 1 : ms;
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
        } else if (name == "--urzadzenie") {
            parsed.device = value;
        } else if (name == "--czcionki") {
            parsed.fontFolder = value;
        }
    }
    if (parsed.last24Hours && anyPeriod) {
        problem = "opcji --ostatnie-24h nie łączy się z --od ani --do";
        return ReportCommand::Bad;
    }
    if (parsed.from && parsed.to && *parsed.from > *parsed.to) {
        problem = "początek okresu (--od) jest po jego końcu (--do)";
        return ReportCommand::Bad;
    }
    if (parsed.input.empty()) {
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

std::string ReportHelpText() {
    return "Użycie: dazod8o-raport [OPCJE] PLIK_WEJŚCIOWY -o PLIK.pdf\n"
           "Raport PDF z pomiarów okresu: wykres, minimum, maksimum, średnia i MKT każdego\n"
           "czujnika, czas poza granicami, alarmy, przerwy i miejsce na podpisy.\n"
           "PLIK_WEJŚCIOWY: plik pomiarów (.txt, także zapis z czasami .czasy i przerwami\n"
           ".przerwy obok) albo CSV programu lub dazod8o-log (kolumna „odebrano”).\n"
           "\n"
           "  -o, --wyjscie PLIK        plik raportu (PDF)\n"
           "      --od CZAS             od tej chwili (2027-01-02 08:00 albo 2027-01-02)\n"
           "      --do CZAS             do tej chwili (sama data: do końca dnia)\n"
           "      --ostatnie-24h        ostatnie 24 godziny\n"
           "      --tytul TEKST         tytuł raportu\n"
           "      --sporzadzajacy KTO   kto sporządził raport\n"
           "      --sprawdzajacy KTO    kto go sprawdza\n"
           "      --urzadzenie TEKST    nazwa lub numer termometru\n"
           "      --czujniki LISTA      czujniki w raporcie, np. 1,2,5 (domyślnie wszystkie)\n"
           "      --ustawienia PLIK     granice alarmów [Alarmy] i nazwy czujników [Czujniki]\n"
           "      --dziennik-alarmow PLIK  dziennik alarmów (alarmy.csv)\n"
           "      --czcionki FOLDER     folder czcionek DejaVuSans.ttf i DejaVuSans-Bold.ttf\n"
           "  -h, --help                ta pomoc\n"
           "  -V, --version             wersja programu\n"
           "\n"
           "Kody wyjścia: 0 raport zapisany, 2 złe argumenty, 3 brak lub błąd pliku\n"
           "wejściowego, 4 raport nie zapisany.\n";
}

int RunReport(const ReportOptions& options, const std::function<void(const std::string&)>& say) {
    ReportInput input;
    std::string problem;
    if (!ReadReportInput(fs::u8path(options.input), input, problem)) {
        say(problem);
        return kReportExitInput;
    }
    ReportRequest request;
    request.rows = &input.rows;
    request.receipts = &input.receipts;
    request.firstRow = 0;
    request.lastRow = input.count - 1;
    request.sensors = options.sensors;
    request.title = options.title;
    request.checkedBy = options.checkedBy;
    request.preparedBy = options.preparedBy;
    request.deviceName = options.device;
    request.gaps = input.gaps;
    request.version = DAZOD8O_VERSION;
    request.madeAt = ReceiptNow();
    request.fontFolder = fs::u8path(options.fontFolder);

    if (!options.settings.empty()) {
        std::string text, ignored;
        if (!ReadReportFile(fs::u8path(options.settings), text, ignored)) {
            say("Nie można odczytać pliku ustawień " + options.settings + ".");
            return kReportExitInput;
        }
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
    }
    request.alarmLogKnown = !options.alarmLog.empty();
    if (!options.alarmLog.empty() &&
        !ReadAlarmLog(fs::u8path(options.alarmLog), request.alarms, problem)) {
        say(problem);
        return kReportExitInput;
    }

    if (options.from || options.to || options.last24Hours) {
        if (!input.receipts.Any()) {
            say("Plik " + options.input +
                " nie ma czasów odebrania pomiarów: nie można wybrać okresu.");
            return kReportExitInput;
        }
        std::int64_t from = options.from.value_or(std::numeric_limits<std::int64_t>::min());
        std::int64_t to = options.to.value_or(std::numeric_limits<std::int64_t>::max());
        if (options.last24Hours) {
            to = LocalMs(request.madeAt);
            from = to - kDayMs;
        }
        if (!RowsOfPeriod(input.receipts, input.count, from, to, request.firstRow,
                          request.lastRow)) {
            say("Brak pomiarów w wybranym okresie.");
            return kReportExitInput;
        }
    }
    if (!WriteReport(request, fs::u8path(options.output), {}, problem)) {
        say(problem);
        return kReportExitOutput;
    }
    return 0;
}

} // namespace dazod8o
