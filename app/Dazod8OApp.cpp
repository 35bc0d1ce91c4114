#include "app/Dazod8OApp.h"

#include "app/Dazod8OFrame.h"
#include "services/Boxes.h"
#include "services/ToolkitTexts.h"

#include <cstdio>
#include <cstring>

using namespace dazod8o;

#ifdef __WXGTK__
wxIMPLEMENT_APP_NO_MAIN(Dazod8OApp);

int main(int argc, char** argv) {
    // Answered without a display.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("Dazod8O " DAZOD8O_VERSION);
        return 0;
    }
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
    UsePolishToolkitTexts();
    Dazod8OFrame* frame = ShowMainWindow();
    // Once the window is up and measured.
    frame->CallAfter([frame] { frame->OfferRecordingsLeftBehind(); });
    return true;
}
