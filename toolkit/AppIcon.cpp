/*
 * Supplies the program's icons: from the icon resource on Windows, elsewhere from two pictures
 * compiled in.
 */
#include "toolkit/AppIcon.h"

#ifndef __WXMSW__
#include "toolkit/aaaa_xpm.h"

#endif

namespace dazod8o {

#ifdef __WXMSW__
wxIconBundle ProgramIcons() {
    wxIconBundle icons;
    wxIcon icon(wxT("aaaa"), wxBITMAP_TYPE_ICO_RESOURCE);
    // An icon that fails to load leaves the bundle empty.
    if (icon.IsOk())
        icons.AddIcon(icon);
    return icons;
}
#else
wxIconBundle ProgramIcons() {
    wxIconBundle icons;
    icons.AddIcon(wxIcon(aaaa_32_xpm));
    icons.AddIcon(wxIcon(aaaa_16_xpm));
    return icons;
}
#endif

} // namespace dazod8o
