#include "toolkit/ToolkitTexts.h"

#include <wx/intl.h>
#include <wx/translation.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

namespace dazod8o {

void UsePolishGtkTexts() {
#ifdef __WXGTK__
    // wx keeps GTK from setting the locale, so GTK's catalogue is never
    // chosen by itself. The language list picks Polish; gettext reads it only
    // under a locale other than C, and the numbers' locale stays C either way.
    setenv("LANGUAGE", "pl", 1);
    const char* messages = std::setlocale(LC_MESSAGES, "");
    if (!messages || std::strcmp(messages, "C") == 0 || std::strcmp(messages, "POSIX") == 0)
        std::setlocale(LC_MESSAGES, "C.UTF-8");
#endif
}

void UsePolishToolkitTexts() {
    auto* translations = new wxTranslations;
    translations->SetLanguage(wxLANGUAGE_POLISH);
    translations->AddStdCatalog(); // without it, the English texts stay
    wxTranslations::Set(translations);
}

} // namespace dazod8o
