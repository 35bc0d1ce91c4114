/*
 * Adjusts GTK tool buttons through functions looked up by name at run time. Both routines do
 * nothing when a function they need is missing, and outside GTK they have no effect.
 */
#include "toolkit/ToolkitLook.h"

#include "toolkit/GtkFunctions.h"

#include <wx/toolbar.h>

namespace dazod8o {

void KeepToolButtonsStill() {
#ifdef __WXGTK__
    static bool done = false; // the rule is the screen's: one is enough
    if (done)
        return;
    // Set before the lookups, so a first call that fails is not tried again.
    done = true;
    const auto newProvider = GtkFunction<void* (*)()>("gtk_css_provider_new");
    const auto load =
        GtkFunction<int (*)(void*, const char*, long, void**)>("gtk_css_provider_load_from_data");
    const auto screen = GtkFunction<void* (*)()>("gdk_screen_get_default");
    const auto add =
        GtkFunction<void (*)(void*, void*, unsigned)>("gtk_style_context_add_provider_for_screen");
    // The screen is null when there is no default display to style.
    if (!newProvider || !load || !screen || !add || !screen())
        return;
    void* provider = newProvider();
    constexpr unsigned kApplicationPriority = 600; // above the theme, below the user's own
    // The length -1 tells GTK that the text is null-terminated. The rule reaches the screen only
    // if loading reports success.
    if (load(provider, "toolbar button { transition: none; }", -1, nullptr))
        add(screen(), provider, kApplicationPriority);
#endif
}

void LetToolButtonsTakeFocus(wxToolBar& bar) {
#ifdef __WXGTK__
    const auto count = GtkFunction<int (*)(void*)>("gtk_toolbar_get_n_items");
    const auto item = GtkFunction<void* (*)(void*, int)>("gtk_toolbar_get_nth_item");
    const auto child = GtkFunction<void* (*)(void*)>("gtk_bin_get_child");
    const auto canFocus = GtkFunction<void (*)(void*, int)>("gtk_widget_set_can_focus");
    // The native toolbar is null until it has been created, hence the check below.
    void* toolbar = bar.GTKGetToolbar();
    if (!count || !item || !child || !canFocus || !toolbar)
        return;
    // Items without a child widget are skipped. Buttons added after this call are not covered, so
    // call it again for them.
    for (int n = 0; n < count(toolbar); ++n)
        if (void* button = child(item(toolbar, n)))
            canFocus(button, 1);
#else
    (void)bar;
#endif
}

} // namespace dazod8o
