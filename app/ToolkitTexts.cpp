#include "app/ToolkitTexts.h"

#include <wx/intl.h>
#include <wx/translation.h>

void UsePolishToolkitTexts() {
    auto* translations = new wxTranslations;
    translations->SetLanguage(wxLANGUAGE_POLISH);
    translations->AddStdCatalog(); // without it, the English texts stay
    wxTranslations::Set(translations);
}
