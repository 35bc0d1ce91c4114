#include "app/Dazod8OApp.h"

#include "app/Dazod8OFrame.h"
#include "services/ToolkitTexts.h"

using namespace dazod8o;

wxIMPLEMENT_APP(Dazod8OApp);

bool Dazod8OApp::OnInit() {
    UsePolishToolkitTexts();
    Dazod8OFrame* frame = ShowMainWindow();
    // Once the window is up and measured.
    frame->CallAfter([] { OfferRecordingsLeftBehind(); });
    return true;
}
