#include "app/Dazod8OApp.h"

#include "app/Dazod8OFrame.h"
#include "services/ToolkitTexts.h"

using namespace dazod8o;

#ifdef __WXGTK__
wxIMPLEMENT_APP_NO_MAIN(Dazod8OApp);

int main(int argc, char** argv) {
    UsePolishGtkTexts(); // before GTK reads its catalogue
    return wxEntry(argc, argv);
}
#else
wxIMPLEMENT_APP(Dazod8OApp);
#endif

bool Dazod8OApp::OnInit() {
    UsePolishToolkitTexts();
    Dazod8OFrame* frame = ShowMainWindow();
    // Once the window is up and measured.
    frame->CallAfter([] { OfferRecordingsLeftBehind(); });
    return true;
}
