#include "app/Dazod8OApp.h"

#include "app/Dazod8OFrame.h"

wxIMPLEMENT_APP(Dazod8OApp);

bool Dazod8OApp::OnInit() {
    ShowMainWindow();
    return true;
}
