// The window's size for its pages: it opens as big as its largest page needs,
// grows when a page shown needs more than it has, never past the screen, and
// gives the table what the user gave the window beyond its first size.
#pragma once

#include <wx/gdicmn.h>

class wxFrame;
class wxGrid;
class wxNotebook;
class wxWindow;

namespace dazod8o {

class WindowRoom {
public:
    WindowRoom(wxFrame& frame, wxNotebook& notebook, wxGrid& grid, wxWindow& textPage)
        : frame_(frame), notebook_(notebook), grid_(grid), textPage_(textPage) {}

    // Every page measured as the shown one: the window sized for the largest,
    // centred, and the table's height followed from now on.
    void FitPages();
    // A page has just shown: the table's height for the window's size, and
    // room for the page if it needs more now that its fonts are known.
    void PageShown(wxWindow* page);

private:
    // The room the notebook gives a page, from the notebook's own size.
    wxSize PageRoom() const;
    // The table takes what the window gained in height beyond its first size.
    void GrowTable();
    // What a page's controls need, measured afresh.
    static wxSize MeasuredNeed(wxWindow* page);
    // Enlarges the window so the shown page gets `pageNeed`.
    void GrowFor(const wxSize& pageNeed);

    // The table's height at the window's first size.
    static constexpr int kTableHeight = 400;

    wxFrame& frame_;
    wxNotebook& notebook_;
    wxGrid& grid_;
    wxWindow& textPage_;
    wxSize firstPageRoom_;
};

} // namespace dazod8o
