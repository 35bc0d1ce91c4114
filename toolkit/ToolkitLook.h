// How the toolkit draws the window's own controls, where it needs a word.
#pragma once

class wxToolBar;

namespace dazod8o {

// Tool buttons change state at once, without the theme's fade: under GTK the
// fade makes the toolbar lay out the whole window again on every frame for
// half a second, each a full redraw of the chart. Once per process.
void KeepToolButtonsStill();

// A realized tool bar's buttons take the focus from the keyboard (GTK keeps
// them out of it); the bar itself must say it accepts the focus.
void LetToolButtonsTakeFocus(wxToolBar& bar);

} // namespace dazod8o
