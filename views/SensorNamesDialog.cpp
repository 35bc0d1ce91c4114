/*
 * Lets the user name the eight sensors, then stores the names in the program's configuration and
 * in the model. Accept reads the fields into a fresh SensorNames, and only a complete valid set
 * replaces names_. EditSensorNames writes the file before it touches the model, so a failed write
 * leaves the model's names as they were.
 */
#include "views/SensorNamesDialog.h"

#include "base/KeyFile.h"
#include "model/MeasurementModel.h"
#include "services/ProgramConfig.h"
#include "toolkit/Boxes.h"
#include "views/DialogButtons.h"
#include "views/Wykresy.h"

#include <string>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace dazod8o {

namespace {

wxString U8(const char* text) {
    return wxString::FromUTF8(text);
}

// A square of the sensor's curve colour, as on the chart.
wxBitmap Swatch(int sensor, int side) {
    wxBitmap swatch(side, side);
    wxMemoryDC dc(swatch);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(SensorColour(sensor)));
    // The inset of 2 leaves a black frame: a side of 16 gives a coloured square of 12.
    dc.DrawRectangle(2, 2, side - 4, side - 4);
    // The bitmap has to be released from the DC before it is used elsewhere.
    dc.SelectObject(wxNullBitmap);
    return swatch;
}

} // namespace

SensorNamesDialog::SensorNamesDialog(wxWindow* parent, const SensorNames& names)
    : wxDialog(parent, wxID_ANY, U8("Nazwy czujników"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE),
      names_(names) {
    auto* page = new wxBoxSizer(wxVERTICAL);
    page->Add(new wxStaticText(this, wxID_ANY,
                               U8("Nazwy widać w dymku i statystyce wykresu, w legendzie obrazu\n"
                                  "i w skoroszycie. Puste pole: czujnik bez nazwy.")),
              0, wxALL, 10);
    auto* rows = new wxFlexGridSizer(3, wxSize(8, 4));
    rows->AddGrowableCol(2);
    // The swatch is as high as a line of text, so it follows the dialog's font.
    const int side = GetCharHeight();
    for (int n = 0; n < 8; ++n) {
        rows->Add(new wxStaticBitmap(this, wxID_ANY, Swatch(n, side)), 0, wxALIGN_CENTER_VERTICAL);
        rows->Add(
            new wxStaticText(this, wxID_ANY, wxString::Format("czujnik %d (T%d)", n + 1, n + 1)), 0,
            wxALIGN_CENTER_VERTICAL);
        fields_[n] = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(names.Name(n)));
        fields_[n]->SetMinSize(wxSize(fields_[n]->GetTextExtent(wxT("m")).x * 24, -1));
        rows->Add(fields_[n], 1, wxEXPAND);
    }
    page->Add(rows, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    AddAcceptButtons(this, page, [this] { return Accept(); });
    SetSizerAndFit(page);
    CentreOnParent();
}

bool SensorNamesDialog::Accept() {
    SensorNames read;
    for (int n = 0; n < 8; ++n) {
        std::string problem;
        // Stops at the first name that is refused and puts the focus in its field; names_ is still
        // the old set then.
        if (!read.Set(n, std::string(fields_[n]->GetValue().utf8_str()), problem)) {
            ShowBox(wxString::FromUTF8(problem), U8("Nazwy czujników"), wxOK | wxICON_ERROR);
            fields_[n]->SetFocus();
            return false;
        }
    }
    names_ = read;
    return true;
}

void EditSensorNames(wxWindow* parent, MeasurementModel& model) {
    SensorNamesDialog dialog(parent, model.Names());
    // Unchanged names end here too, without writing the file.
    if (dialog.ShowModal() != wxID_OK || dialog.Names() == model.Names())
        return;
    // The configuration is read again and written back whole, so the names are put into its
    // present content.
    KeyFile file = ReadProgramConfig();
    WriteSensorNames(file, dialog.Names());
    if (!WriteProgramConfig(file)) {
        ShowBox(U8("Nie można zapisać nazw czujników w pliku:\n") +
                    wxString(ProgramConfigPath().native()),
                U8("BŁĄD"), wxOK | wxICON_ERROR);
        return;
    }
    model.SetNames(dialog.Names());
}

} // namespace dazod8o
