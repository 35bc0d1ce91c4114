#pragma once

#include <wx/app.h>

class Dazod8OApp : public wxApp {
public:
    Dazod8OApp();
    bool OnInit() override;
};

wxDECLARE_APP(Dazod8OApp);
