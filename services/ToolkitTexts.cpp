#include "services/ToolkitTexts.h"

#include <wx/intl.h>
#include <wx/translation.h>

namespace dazod8o {

void UsePolishToolkitTexts() {
    auto* translations = new wxTranslations;
    translations->SetLanguage(wxLANGUAGE_POLISH);
    translations->AddStdCatalog(); // without it, the English texts stay
    wxTranslations::Set(translations);
}

} // namespace dazod8o
