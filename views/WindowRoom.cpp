#include "views/WindowRoom.h"

#include <algorithm>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/grid.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace dazod8o {

namespace {

// Labels, check boxes and buttons are measured again; text fields keep the
// size they were made with (measured afresh, GTK would make them taller).
void ForgetMeasuredSizes(wxWindow* window) {
    if (!dynamic_cast<wxTextCtrl*>(window))
        window->InvalidateBestSize();
    for (wxWindow* child : window->GetChildren())
        ForgetMeasuredSizes(child);
}

} // namespace

void WindowRoom::FitPages() {
    // GTK measures a control in its own font and style only once it has been
    // shown: measure each page as the shown one (switched quietly).
    const int selected = notebook_.GetSelection();
    wxSize pages;
    for (size_t page = 0; page < notebook_.GetPageCount(); ++page) {
        notebook_.ChangeSelection(page);
        pages.IncTo(MeasuredNeed(notebook_.GetPage(page)));
    }
    notebook_.ChangeSelection(selected);
    GrowFor(pages);
    frame_.Centre(wxBOTH);
    // The table's height as laid out is the one for this size; it grows only
    // with what the window gains beyond it.
    firstPageRoom_ = PageRoom();
    notebook_.Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        frame_.CallAfter([this] { GrowTable(); });
    });
}

void WindowRoom::PageShown(wxWindow* page) {
    GrowTable(); // the table's height for the window's size as it is now
    // Measured now that it shows: make room if it needs more.
    GrowFor(MeasuredNeed(page));
    page->Layout();
}

wxSize WindowRoom::PageRoom() const {
    return notebook_.GetClientSize() - notebook_.CalcSizeFromPage(wxSize(0, 0));
}

void WindowRoom::GrowTable() {
    if (firstPageRoom_.y <= 0)
        return;
    const int height = kTableHeight + std::max(0, PageRoom().y - firstPageRoom_.y);
    if (grid_.GetMinSize().y == height)
        return;
    grid_.SetMinSize(wxSize(-1, height));
    grid_.SetMaxSize(wxSize(-1, height));
    textPage_.Layout();
}

wxSize WindowRoom::MeasuredNeed(wxWindow* page) {
    ForgetMeasuredSizes(page);
    return page->GetSizer()->CalcMin();
}

void WindowRoom::GrowFor(const wxSize& pageNeed) {
    // A page that has never been shown still holds the size it was made with:
    // the notebook's own size says what a page gets.
    const wxSize room = PageRoom();
    if (room.x <= 0 || room.y <= 0)
        return; // not placed yet: a window manager is still mapping it
    // In client sizes: before the window is shown, the frame a window manager
    // adds around it is not known yet.
    const wxSize border = frame_.GetSize() - frame_.GetClientSize();
    wxSize client = frame_.GetClientSize();
    client.IncBy(std::max(0, pageNeed.x - room.x), std::max(0, pageNeed.y - room.y));
    // Never past the screen; the smallest size the user may choose stays.
    client.DecTo(wxGetClientDisplayRect().GetSize() - border);
    client.IncTo(frame_.GetMinSize() - border);
    if (client != frame_.GetClientSize()) {
        // What the window grows by for a page is no room the user gave the table.
        if (firstPageRoom_.y > 0)
            firstPageRoom_ += client - frame_.GetClientSize();
        frame_.SetClientSize(client);
        frame_.Layout();
    }
}

} // namespace dazod8o
