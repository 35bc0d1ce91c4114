/*
 * Turns the command line into LoggerOptions and answers questions about port and file names.
 * ParseLoggerArguments fills a local copy and hands it over only once everything has been
 * accepted, so after Help or Bad the caller's options are as they were. Arguments are read left to
 * right, and the first help request or mistake ends the reading. ComPortNumber decides what counts
 * as a COM name, and PortDisplayName builds on its answer.
 */
#include "logger/LoggerOptions.h"

#include "base/TextNumbers.h"

#include <cctype>

namespace dazod8o {

namespace {

bool ReadSeconds(const std::string& text, int& seconds) {
    int value = 0;
    // Zero is refused because in LoggerOptions it stands for a time that was not given. On failure
    // `seconds` keeps its value.
    if (!ReadWholeNumber(text, 9999999, value) || value < 1)
        return false;
    seconds = value;
    return true;
}

std::string Lower(std::string text) {
    // The cast to unsigned char matters: bytes of non-ASCII letters may be negative as char, and
    // tolower is undefined for those.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

LoggerCommand ParseLoggerArguments(const std::vector<std::string>& arguments,
                                   LoggerOptions& options, std::string& problem) {
    LoggerOptions parsed;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::string value;
        bool hasValue = false;
        // Only an argument starting with "--" is split, and at its first '=', so "--plik=a=b.csv"
        // names the file "a=b.csv". The value is cut out before the name is shortened, as both
        // come from the same string.
        if (const std::size_t equals = name.find('=');
            name.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            hasValue = true;
        }
        if (name == "--help" || name == "-h")
            return LoggerCommand::Help;
        if (name == "--cicho" || name == "--ha") {
            if (hasValue) {
                problem = "opcja " + name + " nie przyjmuje wartości";
                return LoggerCommand::Bad;
            }
            (name == "--cicho" ? parsed.quiet : parsed.homeAssistant) = true;
            continue;
        }
        // Unknown names are turned away before a value is looked for, so a mistyped last option is
        // reported as unknown and not as lacking its value.
        if (name != "--port" && name != "--co" && name != "--plik" && name != "--mqtt" &&
            name != "--czas") {
            problem = name.rfind("-", 0) == 0 ? "nieznana opcja " + name
                                              : "nieoczekiwany argument " + name;
            return LoggerCommand::Bad;
        }
        if (!hasValue) {
            if (i + 1 >= arguments.size()) {
                problem = "opcja " + name + " wymaga wartości";
                return LoggerCommand::Bad;
            }
            // Moves i past the value so that the loop does not read it as an option. It is taken
            // whatever it looks like: a file name may begin with a dash.
            value = arguments[++i];
        }
        if (name == "--port") {
            if (value.empty()) {
                problem = "pusta nazwa portu";
                return LoggerCommand::Bad;
            }
            parsed.port = value;
        } else if (name == "--co" || name == "--czas") {
            int& seconds = name == "--co" ? parsed.requestSeconds : parsed.durationSeconds;
            if (!ReadSeconds(value, seconds)) {
                problem = "opcja " + name + " wymaga liczby sekund (całkowitej, co najmniej 1), " +
                          "podano \"" + value + "\"";
                return LoggerCommand::Bad;
            }
        } else if (name == "--plik") {
            if (value.empty()) {
                problem = "pusta nazwa pliku";
                return LoggerCommand::Bad;
            }
            parsed.file = value;
        } else { // --mqtt
            std::string why;
            if (!ParseMqttUrl(value, parsed.mqtt, why)) {
                problem = "zły adres brokera \"" + value + "\": " + why;
                return LoggerCommand::Bad;
            }
            parsed.mqttUrl = value;
        }
    }
    // Checked after the loop because --ha may stand before --mqtt.
    if (parsed.homeAssistant && parsed.mqttUrl.empty()) {
        problem = "opcja --ha wymaga opcji --mqtt";
        return LoggerCommand::Bad;
    }
    options = std::move(parsed);
    return LoggerCommand::Run;
}

std::string LoggerHelpText() {
    return "Użycie: dazod8o-log [OPCJE]\n"
           "Zapisuje pomiary termometru Dazod8O bez okna programu.\n"
           "\n"
           "  --port PORT      port termometru: COM3, /dev/ttyUSB0 lub inna ścieżka urządzenia;\n"
           "                   bez tej opcji program szuka termometru na portach COM1, COM2, ...\n"
           "  --co SEKUNDY     wysyła żądanie pomiaru co podaną liczbę sekund; bez tej opcji\n"
           "                   odbiera pomiary automatyczne termometru\n"
           "  --plik PLIK      dopisuje każdy pomiar do pliku: .csv w formacie dla arkuszy,\n"
           "                   inne nazwy w formacie pliku pomiarów; istniejący plik jest\n"
           "                   uzupełniany, nigdy zastępowany\n"
           "  --mqtt ADRES     publikuje pomiary w brokerze MQTT:\n"
           "                   mqtt://[użytkownik[:hasło]@]host[:port][/przedrostek]\n"
           "                   (domyślnie port 1883 i przedrostek dazod8o; mqtts:// szyfruje)\n"
           "  --ha             ogłasza czujniki w Home Assistant (wymaga --mqtt)\n"
           "  --czas SEKUNDY   kończy pracę po podanej liczbie sekund\n"
           "  --cicho          nie wypisuje pomiarów na standardowe wyjście\n"
           "  --help           wyświetla ten opis\n"
           "\n"
           "Każdy pomiar to jeden wiersz na standardowym wyjściu; komunikaty o stanie i błędach\n"
           "trafiają na standardowe wyjście błędów. Ctrl+C kończy pracę po zapisaniu pliku.\n"
           "\n"
           "Kody wyjścia: 0 poprawne zakończenie, 2 błędne argumenty, 3 nie znaleziono "
           "termometru.\n";
}

int ComPortNumber(const std::string& port) {
    if (port.size() < 4 || Lower(port.substr(0, 3)) != "com")
        return 0;
    int number = 0;
    for (std::size_t i = 3; i < port.size(); ++i) {
        // Indexes 3 to 5 leave room for three digits, which also keeps the number from
        // overflowing. "COM12" gives 12, while "COM1234", "COM3a" and, by the range below,
        // "COM256" give 0 and so count as paths.
        if (port[i] < '0' || port[i] > '9' || i > 5)
            return 0;
        number = number * 10 + (port[i] - '0');
    }
    return number >= 1 && number <= 255 ? number : 0;
}

std::string PortDisplayName(const std::string& port) {
    if (const int number = ComPortNumber(port))
        return "COM" + std::to_string(number);
    const std::size_t slash = port.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? port : port.substr(slash + 1);
    // A path ending in a slash has nothing after it, so the whole path serves as the name.
    return name.empty() ? port : name;
}

bool IsCsvFileName(const std::string& file) {
    return file.size() >= 4 && Lower(file.substr(file.size() - 4)) == ".csv";
}

} // namespace dazod8o
