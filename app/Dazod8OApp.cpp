#include "app/Dazod8OApp.h"

#include "app/Dazod8OFrame.h"
#include "app/ProgramArguments.h"
#include "toolkit/Boxes.h"
#include "toolkit/ToolkitTexts.h"

#include <cstdio>
#include <string>
#include <vector>
#include <wx/weakref.h>

using namespace dazod8o;

namespace {

// Help, the version and bad arguments are answered on the console with no
// window; -1 when the program goes on to its window.
int AnswerOnConsole(const std::vector<std::string>& arguments) {
    std::string file;
    std::string problem;
    switch (ParseProgramArguments(arguments, file, problem)) {
    case ProgramCommand::Help:
        std::fputs(ProgramHelpText().c_str(), stdout);
        return 0;
    case ProgramCommand::Version:
        std::puts("Dazod8O " DAZOD8O_VERSION);
        return 0;
    case ProgramCommand::Bad:
        std::fputs(("dazod8o: " + problem + "\nOpis opcji: dazod8o --help\n").c_str(), stderr);
        return 2;
    case ProgramCommand::Run:
        break;
    }
    return -1;
}

} // namespace

#ifdef __WXGTK__
wxIMPLEMENT_APP_NO_MAIN(Dazod8OApp);

int main(int argc, char** argv) {
    // Answered without a display.
    if (const int code = AnswerOnConsole(std::vector<std::string>(argv + 1, argv + argc));
        code >= 0)
        return code;
    UsePolishGtkTexts(); // before GTK reads its catalogue
    return wxEntry(argc, argv);
}
#else
wxIMPLEMENT_APP(Dazod8OApp);
#endif

Dazod8OApp::Dazod8OApp() {
#ifdef NDEBUG
    // A user never meets the developer's assertion box: it goes to the log.
    UseLoggedAssertions();
#endif
}

bool Dazod8OApp::OnInit() {
    // What the toolkit left of the command line (GTK takes its own options).
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i].utf8_str());
    std::string file;
    std::string problem;
    if (ParseProgramArguments(arguments, file, problem) != ProgramCommand::Run) {
        AnswerOnConsole(arguments); // where main did not answer already
        return false;
    }
    UsePolishToolkitTexts();
    Dazod8OFrame* frame = ShowMainWindow();
    wxWeakRef<Dazod8OFrame> window(frame);
    stopSignals_ = std::make_unique<StopSignals>([window] {
        if (window)
            window->Close(true);
    });
    // Once the window is up and measured.
    frame->CallAfter([this, frame] {
        frame->OfferRecordingsLeftBehind([this] { return stopSignals_->Stopping(); });
    });
    if (!file.empty()) {
        const wxString path = wxString::FromUTF8(file);
        frame->CallAfter([frame, path] { frame->LoadNamedFile(path); });
    }
    return true;
}

int Dazod8OApp::OnExit() {
    stopSignals_.reset(); // from here on a signal ends the process as it would without us
    return wxApp::OnExit();
}
