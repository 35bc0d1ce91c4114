#pragma once

#include "toolkit/StopSignals.h"

#include <memory>
#include <wx/app.h>

class Dazod8OApp : public wxApp {
public:
    Dazod8OApp();
    bool OnInit() override;
    int OnExit() override;

private:
    // A signal to end closes the window as the system's forced close does.
    std::unique_ptr<dazod8o::StopSignals> stopSignals_;
};

wxDECLARE_APP(Dazod8OApp);
