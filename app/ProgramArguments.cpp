/*
 * Reads the command line in one pass and holds the help text. The first help, version or faulty
 * argument ends the pass, so whatever follows it is not looked at.
 */
#include "app/ProgramArguments.h"

namespace dazod8o {

ProgramCommand ParseProgramArguments(const std::vector<std::string>& arguments, std::string& file,
                                     std::string& problem) {
    std::string named;
    bool onlyFiles = false; // after "--", a file may begin with "-"
    for (const std::string& argument : arguments) {
        if (!onlyFiles && argument == "--") {
            onlyFiles = true;
            continue;
        }
        // A lone "-" is too short to be an option, so it is taken as a file name.
        if (!onlyFiles && argument.size() > 1 && argument[0] == '-') {
            if (argument == "--help" || argument == "-h")
                return ProgramCommand::Help;
            if (argument == "--version" || argument == "-V")
                return ProgramCommand::Version;
            problem = "nieznana opcja " + argument;
            return ProgramCommand::Bad;
        }
        // Empty `named` can stand for "no file yet" only because an empty argument is refused just
        // below.
        if (!named.empty()) {
            problem = "można podać tylko jeden plik pomiarów, podano też " + argument;
            return ProgramCommand::Bad;
        }
        if (argument.empty()) {
            problem = "pusta nazwa pliku";
            return ProgramCommand::Bad;
        }
        named = argument;
    }
    // Set only when the whole line was accepted; on the other returns `file` keeps what the caller
    // had in it.
    file = named;
    return ProgramCommand::Run;
}

std::string ProgramHelpText() {
    return "Użycie: dazod8o [OPCJE] [PLIK]\n"
           "Program okienkowy termometru Dazod8O: pomiary w tabeli i na wykresie.\n"
           "\n"
           "  PLIK             plik pomiarów wczytywany po otwarciu okna, jak narzędziem\n"
           "                   odczytu pliku\n"
           "  -h, --help       wyświetla ten opis\n"
           "  -V, --version    wyświetla wersję programu\n"
           "\n"
           "Pomiary bez okna zapisuje polecenie dazod8o-log.\n"
           "Kody wyjścia: 0 poprawne zakończenie, 2 błędne argumenty.\n";
}

} // namespace dazod8o
