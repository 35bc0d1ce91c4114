/*
 * Turns the logger's command line and optional settings file into one LoggerOptions, and answers
 * questions about the result: port names, log file paths, the broker's password. Keys of the
 * file's option group are rewritten as arguments or checked as flags, so both sources end in the
 * same fields. ParseLoggerArguments reads the arguments once to find the settings file, then reads
 * them again over what the file gave. TakeMqttPassword works on the parsed options, so it comes
 * after that. HideMqttPasswords changes argv itself and has to wait until the arguments have been
 * copied and read.
 */
#include "logger/LoggerOptions.h"

#include "alarms/AlarmKeeper.h"
#include "base/KeyFile.h"
#include "base/TextNumbers.h"
#include "notify/Notifier.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace dazod8o {

namespace {

// Writes `seconds` only on success, so a refused value leaves the option as it was. Zero is
// refused because in both fields read this way it already means that the option was not given.
bool ReadSeconds(const std::string& text, int& seconds) {
    int value = 0;
    if (!ReadWholeNumber(text, 9999999, value) || value < 1)
        return false;
    seconds = value;
    return true;
}

// Works byte by byte. The cast to unsigned char is needed because std::tolower is undefined for
// negative values, which the bytes of a UTF-8 letter are where char is signed.
std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// An address for a message: its password as "***", and a 64 KB prefix cut.
std::string AddressForMessages(const std::string& url) {
    // Masked first and cut afterwards, so the password is looked for in the whole address and not
    // in a shortened one.
    std::string shown = UrlForMessages(url);
    constexpr std::size_t kLongest = 200;
    if (shown.size() > kLongest) {
        // shown[cut] is the first byte to be dropped, and it exists because the text is longer
        // than 200. With a two-byte character at bytes 199 and 200, byte 200 is a continuation
        // byte (10xxxxxx), so cut steps back to 199 and the whole character goes.
        std::size_t cut = kLongest;
        while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80)
            --cut; // not inside a UTF-8 character
        shown = shown.substr(0, cut) + "…";
    }
    return shown;
}

// The longest name a searched port goes by in topics.
constexpr const char* kLongestSearchedPort = "COM255";

} // namespace

namespace {

// The arguments' options into `parsed`, over what it holds already.
LoggerCommand ReadArguments(const std::vector<std::string>& arguments, LoggerOptions& parsed,
                            std::string& problem) {
    // The index also moves inside the body, when an option takes the next argument as its value.
    // An option given twice keeps its last value. On Bad, `parsed` may already hold the options
    // before the faulty one, so callers pass an object they can throw away.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::string value;
        bool hasValue = false;
        // Only long options are split, and only at the first "=": "--plik=a=b" gives the value
        // "a=b", while "-c=5" stays whole and ends as an unknown option. hasValue is kept apart
        // from the text because "--plik=" does carry a value, an empty one.
        if (const std::size_t equals = name.find('=');
            name.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            hasValue = true;
        }
        // The common options also go by one letter each.
        static const char* const kShortNames[][2] = {
            {"-p", "--port"},  {"-c", "--co"},         {"-f", "--plik"},  {"-o", "--plik"},
            {"-m", "--mqtt"},  {"-t", "--czas"},       {"-q", "--cicho"}, {"-V", "--version"},
            {"-n", "--nazwa"}, {"-u", "--ustawienia"}, {"-w", "--czekaj"}};
        // From here on just the long names matter, so a message about "-c" speaks of "--co". An
        // alias added to the table needs no other change in this function.
        for (const auto& names : kShortNames)
            if (!hasValue && name == names[0])
                name = names[1];
        // Returns at once, so the order of arguments counts: an unknown option before --help gives
        // Bad, one after it is not looked at.
        if (name == "--help" || name == "-h")
            return LoggerCommand::Help;
        if (name == "--version")
            return LoggerCommand::Version;
        if (name == "--proba-powiadomien") {
            if (hasValue) {
                problem = "opcja " + name + " nie przyjmuje wartości";
                return LoggerCommand::Bad;
            }
            parsed.testNotifications = true;
            continue;
        }
        // A flag does not consume the next argument, and it can only be switched on here.
        // Switching one off is possible in the settings file alone, and a flag the file switched
        // on stays on whatever the arguments say.
        if (name == "--cicho" || name == "--ha" || name == "--czekaj") {
            if (hasValue) {
                problem = "opcja " + name + " nie przyjmuje wartości";
                return LoggerCommand::Bad;
            }
            (name == "--cicho" ? parsed.quiet
             : name == "--ha"  ? parsed.homeAssistant
                               : parsed.waitForPort) = true;
            continue;
        }
        // Unknown names are refused before a value is looked for, so a mistyped last option is
        // reported as unknown and not as lacking a value. The check also lets the final else below
        // stand for --mqtt: an option added here without its own branch would be parsed as a
        // broker address.
        if (name != "--port" && name != "--co" && name != "--plik" && name != "--mqtt" &&
            name != "--czas" && name != "--haslo-plik" && name != "--nazwa" &&
            name != "--ustawienia" && name != "--dziennik-alarmow" && name != "--dziennik") {
            problem = name.rfind("-", 0) == 0 ? "nieznana opcja " + name
                                              : "nieoczekiwany argument " + name;
            return LoggerCommand::Bad;
        }
        if (!hasValue) {
            if (i + 1 >= arguments.size()) {
                problem = "opcja " + name + " wymaga wartości";
                return LoggerCommand::Bad;
            }
            // Taken whatever it looks like, even with a leading dash. Moving i past it keeps the
            // loop from reading the value as an option of its own.
            value = arguments[++i];
        }
        if (name == "--port") {
            // An empty port means "search for the thermometer" in LoggerOptions, so an explicit
            // empty value is refused instead of silently starting a search.
            if (value.empty()) {
                problem = "pusta nazwa portu";
                return LoggerCommand::Bad;
            }
            parsed.port = value;
        } else if (name == "--co" || name == "--czas") {
            // The reference picks the field to fill, so both options share one check and one
            // message.
            int& seconds = name == "--co" ? parsed.requestSeconds : parsed.durationSeconds;
            if (!ReadSeconds(value, seconds)) {
                problem = "opcja " + name + " wymaga liczby sekund (całkowitej, co najmniej 1), " +
                          "podano \"" + value + "\"";
                return LoggerCommand::Bad;
            }
        } else if (name == "--plik") {
            // As with the port, an empty name in the options means "not given". The other file
            // options below refuse an empty value for the same reason.
            if (value.empty()) {
                problem = "pusta nazwa pliku";
                return LoggerCommand::Bad;
            }
            parsed.file = value;
        } else if (name == "--haslo-plik") {
            if (value.empty()) {
                problem = "pusta nazwa pliku hasła";
                return LoggerCommand::Bad;
            }
            parsed.passwordFile = value;
        } else if (name == "--nazwa") {
            if (const std::string why = DeviceNameProblem(value); !why.empty()) {
                problem = "opcja --nazwa: " + why;
                return LoggerCommand::Bad;
            }
            parsed.name = value;
        } else if (name == "--dziennik") {
            if (value.empty()) {
                problem = "pusta nazwa pliku dziennika zdarzeń";
                return LoggerCommand::Bad;
            }
            parsed.auditLog = value;
        } else if (name == "--dziennik-alarmow") {
            if (value.empty()) {
                problem = "pusta nazwa pliku dziennika alarmów";
                return LoggerCommand::Bad;
            }
            parsed.alarmLog = value;
        } else if (name == "--ustawienia") {
            if (value.empty()) {
                problem = "pusta nazwa pliku ustawień";
                return LoggerCommand::Bad;
            }
            parsed.settingsFile = value;
        } else { // --mqtt
            std::string why;
            if (!ParseMqttUrl(value, parsed.mqtt, why)) {
                problem = "zły adres brokera \"" + AddressForMessages(value) + "\": " + why;
                return LoggerCommand::Bad;
            }
            // Set only after the address has parsed, so a non-empty mqttUrl tells later code that
            // parsed.mqtt is filled in.
            parsed.mqttUrl = value;
            // Remembered separately because TakeMqttPassword may later put a password from
            // elsewhere into mqtt.password, and has to know before that whether the address
            // brought one.
            parsed.passwordInUrl = !parsed.mqtt.password.empty();
        }
    }
    return LoggerCommand::Run;
}

// The settings file's options into `parsed`: its key, the option's name.
bool ReadSettingsFile(const std::string& path, LoggerOptions& parsed, std::string& problem) {
    const std::string where = "plik ustawień " + path;
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    if (!in) {
        // errno only adds a reason to the message; with other values the message ends after the
        // path.
        problem = "nie można odczytać pliku ustawień " + path +
                  (errno == ENOENT   ? " (nie ma takiego pliku)"
                   : errno == EACCES ? " (brak uprawnień)"
                                     : "");
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        problem = "nie można odczytać pliku ustawień " + path;
        return false;
    }
    const KeyFile file(text);
    if (!file.Problems().empty()) {
        problem = where + ": " + file.Problems().front();
        return false;
    }
    // The options a file may set, fewer than the command line knows. "ustawienia" is not among
    // them, so a settings file cannot name another one, and the audit log and the notification
    // test are left to the arguments. The list of known keys in the message below is written out
    // by hand and must change together with this table.
    static const char* const kKeys[] = {"port",  "co",   "plik",  "mqtt",   "haslo_plik",      "ha",
                                        "nazwa", "czas", "cicho", "czekaj", "dziennik_alarmow"};
    for (const std::string& key : file.Keys(kLoggerSettingsGroup)) {
        const std::string value = file.Get(kLoggerSettingsGroup, key).value_or("");
        // The opening of each message about this key, such as "plik ustawień log.ini,
        // [Rejestrator] co=0: ". The value is quoted, so a broker address is masked here too.
        const std::string said = where + ", [" + kLoggerSettingsGroup + "] " + key + "=" +
                                 (key == "mqtt" ? AddressForMessages(value) : value) + ": ";
        if (std::find(std::begin(kKeys), std::end(kKeys), key) == std::end(kKeys)) {
            // Built from `where` and not `said`, which leaves the value out: `said` masks it only
            // under the exact key mqtt, and a misspelt key could still carry an address with a
            // password.
            problem = where + ", [" + kLoggerSettingsGroup + "]: nieznany klucz " + key +
                      " (znane: port, co, plik, mqtt, haslo_plik, ha, nazwa, czas, cicho, czekaj, "
                      "dziennik_alarmow)";
            return false;
        }
        // Flags are handled here because ReadArguments refuses a value for them and can only
        // switch them on, while a file may also say "nie". Case does not matter, and an empty
        // value is an error.
        if (key == "ha" || key == "cicho" || key == "czekaj") {
            const std::string flag = Lower(value);
            const bool on = flag == "tak" || flag == "1";
            if (!on && flag != "nie" && flag != "0") {
                problem = said + "podaj tak lub nie (albo 1 lub 0)";
                return false;
            }
            (key == "ha"      ? parsed.homeAssistant
             : key == "cicho" ? parsed.quiet
                              : parsed.waitForPort) = on;
            continue;
        }
        if (key == "mqtt") {
            // The file may be readable by anyone: a password there is no secret.
            if (const auto [first, last] = UrlPasswordSpan(value); first < last) {
                problem = said +
                          "hasło w adresie brokera jest odrzucane, bo plik ustawień mogą czytać "
                          "inni użytkownicy; zapisz hasło w osobnym pliku dostępnym tylko dla "
                          "rejestratora i podaj go kluczem haslo_plik";
                return false;
            }
        }
        // Keys use underscores where options use dashes: "haslo_plik" becomes "--haslo-plik". The
        // key and its value then pass as a command line of two arguments, so "port=" fails with
        // the same reason as an empty --port would.
        std::string option = "--" + key;
        std::replace(option.begin(), option.end(), '_', '-');
        std::string why;
        if (ReadArguments({option, value}, parsed, why) != LoggerCommand::Run) {
            problem = said + why;
            return false;
        }
    }
    // The alarms as the window reads its own: what does not read is said,
    // and keeps its default.
    const KeptAlarmSettings alarms = ReadAlarmSettingsOf(file, path);
    parsed.alarms = alarms.settings;
    parsed.alarmsNotice = alarms.notice;
    // Two degrees of trouble: what lands in notifyFaults becomes a notice and reading goes on,
    // while what NotifySettingsProblem finds in the finished settings refuses the whole file.
    std::vector<SettingsFault> notifyFaults;
    parsed.notify = NotifySettingsFromFile(file, notifyFaults);
    parsed.notifyNotice = NotifySettingsNotice(notifyFaults, path);
    if (const std::string why = NotifySettingsProblem(parsed.notify); !why.empty()) {
        problem = where + ", [" + kNotifyGroup + "]: " + why;
        return false;
    }
    // Sensor names are strict: a single problem refuses the file, and the first one is reported.
    std::vector<std::string> namesProblems;
    parsed.sensorNames = ReadSensorNames(file, &namesProblems);
    if (!namesProblems.empty()) {
        problem = where + ", [" + kSensorNamesGroup + "]: " + namesProblems.front();
        return false;
    }
    return true;
}

} // namespace

// Everything is gathered in a local object and moved to `options` at the very end, so for Help,
// Version and Bad the caller's options stay untouched.
LoggerCommand ParseLoggerArguments(const std::vector<std::string>& arguments,
                                   LoggerOptions& options, std::string& problem) {
    LoggerOptions parsed;
    // This first pass checks all arguments and finds --ustawienia. A bad argument or a request for
    // help is therefore answered before the settings file is opened.
    const LoggerCommand command = ReadArguments(arguments, parsed, problem);
    if (command != LoggerCommand::Run)
        return command;
    if (!parsed.settingsFile.empty()) {
        // The file first, then every argument again over it.
        LoggerOptions fromFile;
        if (!ReadSettingsFile(parsed.settingsFile, fromFile, problem))
            return LoggerCommand::Bad;
        // Reading the arguments over the file's values is what gives them priority: with co=10 in
        // the file and --co 5 given, requestSeconds goes from 10 to 5. This pass also sets
        // settingsFile, which the file cannot do.
        if (ReadArguments(arguments, fromFile, problem) != LoggerCommand::Run)
            return LoggerCommand::Bad;
        parsed = std::move(fromFile);
    }
    // Checked only after merging, since --ha may come from one source and the broker address from
    // the other.
    if (parsed.homeAssistant && parsed.mqttUrl.empty()) {
        problem = "opcja --ha wymaga opcji --mqtt";
        return LoggerCommand::Bad;
    }
    if (!parsed.mqttUrl.empty()) {
        // The topics as they will be built: refused here rather than each
        // reading at the broker.
        const std::string device = !parsed.name.empty()  ? parsed.name
                                   : parsed.port.empty() ? kLongestSearchedPort
                                                         : PortDisplayName(parsed.port);
        // With neither a name nor a port given, the real port is not known yet. COM255 stands in
        // for it, the longest form a searched port can have, so topics short enough with it are
        // also short enough with COM3.
        if (const std::string why = PublishTopicsProblem(parsed.mqtt, device); !why.empty()) {
            problem = "opcja --mqtt: " + why;
            return LoggerCommand::Bad;
        }
    }
    options = std::move(parsed);
    return LoggerCommand::Run;
}

// Adjacent literals join into one string, so lines end only where "\n" is written. Nothing here is
// derived from the code: a change to the options, the short names, the settings keys or the name
// suffixes of the logs must be repeated in this text by hand.
std::string LoggerHelpText() {
    return "Użycie: dazod8o-log [OPCJE]\n"
           "Zapisuje pomiary termometru Dazod8O bez okna programu.\n"
           "\n"
           "  -p, --port PORT  port termometru: COM3, /dev/ttyUSB0 lub inna ścieżka urządzenia;\n"
           "                   bez tej opcji program szuka termometru na portach COM1, COM2, ...\n"
           "  -c, --co SEKUNDY wysyła żądanie pomiaru co podaną liczbę sekund; bez tej opcji\n"
           "                   odbiera pomiary automatyczne termometru\n"
           "  -f, -o, --plik PLIK\n"
           "                   dopisuje każdy pomiar do pliku: .csv w formacie dla arkuszy,\n"
           "                   inne nazwy w formacie pliku pomiarów; istniejący plik jest\n"
           "                   uzupełniany, nigdy zastępowany\n"
           "  -m, --mqtt ADRES publikuje pomiary w brokerze MQTT:\n"
           "                   mqtt://[użytkownik@]host[:port][/przedrostek]\n"
           "                   (domyślnie port 1883 i przedrostek dazod8o; mqtts:// szyfruje)\n"
           "  --haslo-plik PLIK\n"
           "                   hasło do brokera: pierwszy wiersz pliku (pusty: bez hasła);\n"
           "                   bez tej opcji hasło może podać zmienna środowiska\n"
           "                   DAZOD8O_MQTT_HASLO. Hasło wpisane w adres --mqtt widzą\n"
           "                   inni użytkownicy komputera\n"
           "  --ha             ogłasza czujniki w Home Assistant (wymaga --mqtt)\n"
           "  -n, --nazwa NAZWA\n"
           "                   nazwa urządzenia w tematach MQTT i w Home Assistant; bez tej\n"
           "                   opcji nazwa portu (usługa powinna ją podać, by nie zależała\n"
           "                   od portu)\n"
           "  -u, --ustawienia PLIK\n"
           "                   czyta opcje z pliku: grupa [Rejestrator] z kluczami o nazwach\n"
           "                   opcji (port, co, plik, mqtt, haslo_plik, ha, nazwa, czas,\n"
           "                   cicho, czekaj; ha, cicho i czekaj: tak lub nie) i grupa\n"
           "                   [Czujniki] z nazwami\n"
           "                   czujników T1...T8; opcje wiersza poleceń mają pierwszeństwo;\n"
           "                   błędny plik kończy pracę z kodem 2\n"
           "  --dziennik-alarmow PLIK\n"
           "                   dziennik alarmów (CSV); bez tej opcji obok pliku --plik\n"
           "                   (pomiary.csv: pomiary-alarmy.csv). Granice alarmów i ich\n"
           "                   ustawienia podaje grupa [Alarmy] pliku --ustawienia, z tymi\n"
           "                   samymi kluczami co plik konfiguracji programu z oknem\n"
           "  --dziennik PLIK  dziennik zdarzeń (CSV ze skrótami SHA-256 obok, PLIK.lancuch):\n"
           "                   start i koniec, termometr, plik, alarmy, potwierdzenia,\n"
           "                   powiadomienia; bez tej opcji obok pliku --plik\n"
           "                   (pomiary.csv: pomiary-dziennik.csv)\n"
           "  --proba-powiadomien\n"
           "                   wysyła próbne powiadomienie (e-mail i HTTP z grupy\n"
           "                   [Powiadomienia] pliku --ustawienia), wypisuje odpowiedź\n"
           "                   serwera i kończy pracę: kod 0, gdy doszło, 5, gdy nie\n"
           "  -t, --czas SEKUNDY\n"
           "                   kończy pracę po podanej liczbie sekund\n"
           "  -q, --cicho      nie wypisuje pomiarów na standardowe wyjście\n"
           "  -w, --czekaj     gdy termometru nie ma na starcie (port nie istnieje, nie daje\n"
           "                   się otworzyć albo nic nie odpowiada), czeka na niego,\n"
           "                   ponawiając próbę co 1, 2, 4, ... do 60 sekund\n"
           "  -h, --help       wyświetla ten opis\n"
           "  -V, --version    wyświetla wersję programu\n"
           "\n"
           "Każdy pomiar to jeden wiersz na standardowym wyjściu; komunikaty o stanie i błędach\n"
           "trafiają na standardowe wyjście błędów. Ctrl+C kończy pracę po zapisaniu pliku.\n"
           "\n"
           "Kody wyjścia: 0 poprawne zakończenie, 2 błędne argumenty (także plik hasła\n"
           "lub --plik, który nie jest zwykłym plikiem), 3 nie znaleziono "
           "termometru,\n"
           "4 nie zapisano pomiarów do pliku --plik, 5 próbne powiadomienie nie doszło.\n";
}

// Needs options that ParseLoggerArguments has filled. They are changed only by the assignment at
// the end, so a failure leaves them as they were.
bool TakeMqttPassword(LoggerOptions& options, const char* environment, std::string& problem) {
    if (options.mqttUrl.empty())
        return true; // no broker: no password to take
    std::string password;
    std::string from;
    if (!options.passwordFile.empty()) {
        std::ifstream file(std::filesystem::u8path(options.passwordFile), std::ios::binary);
        if (!file) {
            problem = "nie można odczytać pliku hasła " + options.passwordFile +
                      (errno == ENOENT   ? " (nie ma takiego pliku)"
                       : errno == EACCES ? " (brak uprawnień)"
                                         : "");
            return false;
        }
        // An empty file sets eof and fail but not bad, so it is no error: the password stays
        // empty, and the address or the environment may still supply one.
        std::getline(file, password);
        if (file.bad()) {
            problem = "nie można odczytać pliku hasła " + options.passwordFile;
            return false;
        }
        // The file is opened in binary mode, so a CR before the line end is still there. Just that
        // one byte is removed; spaces at the end of the line count as part of the password.
        if (!password.empty() && password.back() == '\r')
            password.pop_back(); // written on Windows
        from = "w pliku " + options.passwordFile;
    }
    if (!password.empty() && options.passwordInUrl) {
        problem = "hasło do brokera podano dwa razy: w adresie --mqtt i w pliku --haslo-plik";
        return false;
    }
    // Stands before the look at the environment, so a password in the address wins over the
    // variable without complaint. Only the file and the address together are a conflict.
    if (password.empty() && options.passwordInUrl)
        return true; // the address's own
    // A variable that is set but empty counts as not set.
    if (password.empty() && environment && *environment) {
        password = environment;
        from = std::string("w zmiennej ") + kPasswordVariable;
    }
    if (password.empty())
        return true;
    // MQTT sends the password behind a two-byte length, which can express at most 65535.
    if (password.size() > 65535) {
        problem = "hasło do brokera " + from + " jest za długie (najwyżej 65535 bajtów)";
        return false;
    }
    if (options.mqtt.user.empty()) {
        problem = "hasło do brokera " + from +
                  " wymaga nazwy użytkownika w adresie: mqtt://użytkownik@host/...";
        return false;
    }
    options.mqtt.password = password;
    return true;
}

// Call it after the arguments have been copied into strings and read: an address taken from argv
// later would have asterisks for its password. The loop starts at 1, so argv[i - 1] exists.
bool HideMqttPasswords(int argc, char** argv) {
    bool hidden = false;
    for (int i = 1; i < argc; ++i) {
        char* url = argv[i];
        // Three forms are covered: "--mqtt=ADDRESS", the argument after "--mqtt", and any argument
        // containing "://", which takes in the address after "-m".
        if (std::strncmp(url, "--mqtt=", 7) == 0)
            url += 7;
        else if (std::strcmp(argv[i - 1], "--mqtt") != 0 && !std::strstr(url, "://"))
            continue;
        const auto [first, last] = UrlPasswordSpan(url);
        if (first < last) {
            std::memset(url + first, '*', last - first);
            hidden = true;
        }
    }
    return hidden;
}

std::string LogFileProblem(const std::string& file) {
#ifdef _WIN32
    // The overload with an error code does not throw. If the status cannot be found out, exists()
    // is false for it, so the name passes here just as a missing file does.
    std::error_code error;
    const std::filesystem::file_status status =
        std::filesystem::status(std::filesystem::u8path(file), error);
    if (!std::filesystem::exists(status) || std::filesystem::is_regular_file(status))
        return {};
#else
    struct stat info {};
    // Where a link leads is what would be opened.
    if (stat(file.c_str(), &info) != 0 || S_ISREG(info.st_mode))
        return {}; // missing: it is made; unreadable: the recorder says why
#endif
    // Reached only for something that exists and is not a regular file. Opening a FIFO for
    // writing, for one, can block until a reader appears.
    return "plik " + file +
           " nie jest zwykłym plikiem (to kolejka FIFO, urządzenie lub folder); "
           "--plik wymaga zwykłego pliku na dysku";
}

int ComPortNumber(const std::string& port) {
    // Four characters are the least that can hold "com" and a digit. Testing the length first also
    // keeps the substr below within the text.
    if (port.size() < 4 || Lower(port.substr(0, 3)) != "com")
        return 0;
    int number = 0;
    // Digits may stand at indexes 3 to 5 only, so the number stays at 999 or less and cannot
    // overflow. "COM007" gives 7, while "COM1000" stops at index 6 and "COM256" fails the range
    // check; both give 0.
    for (std::size_t i = 3; i < port.size(); ++i) {
        if (port[i] < '0' || port[i] > '9' || i > 5)
            return 0;
        number = number * 10 + (port[i] - '0');
    }
    return number >= 1 && number <= 255 ? number : 0;
}

std::string PortDisplayName(const std::string& port) {
    // Rebuilt from the number, so "com3" and "COM003" both become "COM3" and one port does not
    // appear under several names.
    if (const int number = ComPortNumber(port))
        return "COM" + std::to_string(number);
    // Either kind of slash ends the folder part: "/dev/ttyUSB0" gives "ttyUSB0". If nothing
    // follows the last slash, the whole text is returned, so the name is empty only for an empty
    // port.
    const std::size_t slash = port.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? port : port.substr(slash + 1);
    return name.empty() ? port : name;
}

std::string NotifyQueueOf(const LoggerOptions& options) {
    // AlarmLogOf is asked only when there is no --plik, and then it returns just what
    // --dziennik-alarmow gave, or nothing.
    const std::string beside = !options.file.empty() ? options.file : AlarmLogOf(options);
    if (!beside.empty())
        return NotifyQueueBeside(std::filesystem::u8path(beside)).u8string();
    // A fixed name, so a logger started again with the same temporary folder is led to the same
    // place.
    return (std::filesystem::temp_directory_path() / "dazod8o-log-powiadomienia").u8string();
}

std::string AlarmLogOf(const LoggerOptions& options) {
    // One return serves two cases: a log named explicitly, and no --plik to derive a name from,
    // where alarmLog is empty as well.
    if (!options.alarmLog.empty() || options.file.empty())
        return options.alarmLog;
    const std::filesystem::path file = std::filesystem::u8path(options.file);
    // stem() drops only the last extension: "dane/a.b.csv" gives "dane/a.b-alarmy.csv".
    // Measurement files in one folder that differ only in extension therefore share an alarm log.
    // The path goes through UTF-8 both ways, so names with Polish letters survive.
    return (file.parent_path() / std::filesystem::u8path(file.stem().u8string() + "-alarmy.csv"))
        .u8string();
}

// Follows the same steps as AlarmLogOf; the different suffix is what keeps the two derived logs
// apart.
std::string AuditLogOf(const LoggerOptions& options) {
    if (!options.auditLog.empty() || options.file.empty())
        return options.auditLog;
    const std::filesystem::path file = std::filesystem::u8path(options.file);
    return (file.parent_path() / std::filesystem::u8path(file.stem().u8string() + "-dziennik.csv"))
        .u8string();
}

bool IsCsvFileName(const std::string& file) {
    // The size is tested first because size() - 4 would wrap around for a shorter name and make
    // substr throw.
    return file.size() >= 4 && Lower(file.substr(file.size() - 4)) == ".csv";
}

} // namespace dazod8o
