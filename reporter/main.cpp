// dazod8o-raport: a PDF report of a period's readings from a file, for a
// timer that makes one every day or for a hand at the command line.
#include "reporter/ReportOptions.h"

#include "base/CommandLine.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace dazod8o;
    UseUtf8Console();
    const std::vector<std::string> arguments = CommandLineArguments(argc, argv);
    ReportOptions options;
    std::string problem;
    auto say = [](const std::string& text) {
        std::fprintf(stderr, "dazod8o-raport: %s\n", text.c_str());
    };
    switch (ParseReportArguments(arguments, options, problem)) {
    case ReportCommand::Help:
        std::fputs(ReportHelpText().c_str(), stdout);
        return 0;
    case ReportCommand::Version:
        std::puts("dazod8o-raport (Dazod8O) " DAZOD8O_VERSION);
        return 0;
    case ReportCommand::Bad:
        say(problem);
        std::fputs("Opis opcji: dazod8o-raport --help\n", stderr);
        return kReportExitBadArguments;
    case ReportCommand::Check:
        return RunCheck(options, [](const std::string& text) { std::puts(text.c_str()); });
    case ReportCommand::Run:
        break;
    }
    return RunReport(options, say);
}
