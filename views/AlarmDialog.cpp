/*
 * Lets the user edit the alarm settings and applies them only after they have been checked. The
 * constructor fills the fields from the settings it is given; Accept reads them into a copy, stops
 * at the first one it cannot use, and replaces settings_ when all of them pass. EditAlarms runs
 * the dialog and, after OK, hands Settings() to the program.
 */
#include "views/AlarmDialog.h"

#include "services/Boxes.h"
#include "services/ProgramAlarms.h"
#include "views/DialogButtons.h"

#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace dazod8o {

namespace {

wxString U8(const char* text) {
    return wxString::FromUTF8(text);
}

// Blanks at both ends are dropped, so a field holding only blanks counts as empty.
std::string Text(wxTextCtrl* field) {
    return std::string(field->GetValue().Strip(wxString::both).utf8_str());
}

} // namespace

AlarmDialog::AlarmDialog(wxWindow* parent, const AlarmSettings& settings)
    : wxDialog(parent, wxID_ANY, U8("Alarmy"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE),
      settings_(settings) {
    auto* page = new wxBoxSizer(wxVERTICAL);
    // The sizer fills its cells row by row, so the four controls of each sensor must be added in
    // the order of the headings.
    auto* limits = new wxFlexGridSizer(4, wxSize(12, 4));
    for (const char* heading : {"Czujnik", "Włączony", "Dolna granica [°C]", "Górna granica [°C]"})
        limits->Add(new wxStaticText(this, wxID_ANY, U8(heading)), 0, wxALIGN_CENTER_VERTICAL);
    for (int n = 0; n < kSensors; ++n) {
        const SensorLimits& sensor = settings.sensors[n];
        limits->Add(new wxStaticText(this, wxID_ANY, wxString::Format("T%d", n + 1)), 0,
                    wxALIGN_CENTER_VERTICAL);
        on_[n] = new wxCheckBox(this, wxID_ANY, wxEmptyString);
        on_[n]->SetValue(sensor.On());
        limits->Add(on_[n], 0, wxALIGN_CENTER);
        // A limit that is not set appears as an empty field, which Accept in turn reads as no
        // limit.
        low_[n] = new wxTextCtrl(this, wxID_ANY,
                                 sensor.low ? wxString(TenthsText(*sensor.low)) : wxString());
        high_[n] = new wxTextCtrl(this, wxID_ANY,
                                  sensor.high ? wxString(TenthsText(*sensor.high)) : wxString());
        limits->Add(low_[n], 0, wxEXPAND);
        limits->Add(high_[n], 0, wxEXPAND);
    }
    page->Add(limits, 0, wxALL, 10);

    auto* rest = new wxFlexGridSizer(3, wxSize(8, 4));
    // `field` is a reference to the member pointer, so each call also stores the new control where
    // Accept will look for it.
    auto row = [&](const char* label, wxTextCtrl*& field, const wxString& value,
                   const char* after) {
        rest->Add(new wxStaticText(this, wxID_ANY, U8(label)), 0, wxALIGN_CENTER_VERTICAL);
        field = new wxTextCtrl(this, wxID_ANY, value);
        rest->Add(field, 0, wxEXPAND);
        rest->Add(new wxStaticText(this, wxID_ANY, U8(after)), 0, wxALIGN_CENTER_VERTICAL);
    };
    row("Histereza [°C]:", hysteresis_, TenthsText(settings.hysteresisTenths),
        "alarm trwa, aż wartość wróci o tyle za granicę");
    row("Brak odczytu:", missing_, wxString::Format("%d", settings.missingReadings),
        "pomiarów z rzędu bez wartości czujnika (0 – wyłączone)");
    row("Termometr milczy:", silence_, wxString::Format("%d", settings.silenceSeconds),
        "sekund bez pomiaru (0 – trzy okresy pomiarów)");
    page->Add(rest, 0, wxLEFT | wxRIGHT, 10);

    sound_ = new wxCheckBox(this, wxID_ANY, U8("Sygnał dźwiękowy przy początku alarmu"));
    sound_->SetValue(settings.sound);
    page->Add(sound_, 0, wxALL, 10);
    page->Add(
        new wxStaticText(this, wxID_ANY, U8("Polecenie uruchamiane przy początku i końcu alarmu:")),
        0, wxLEFT | wxRIGHT, 10);
    command_ = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(settings.command.c_str()));
    page->Add(command_, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);

    problem_ = new wxStaticText(this, wxID_ANY, wxEmptyString);
    problem_->SetForegroundColour(wxColour(200, 0, 0));
    page->Add(problem_, 0, wxEXPAND | wxALL, 10);

    AddAcceptButtons(this, page, [this] { return Accept(); });
    SetSizerAndFit(page);
    CentreOnParent();
}

// Works on a copy, so a refusal halfway through leaves settings_ as it was.
bool AlarmDialog::Accept() {
    AlarmSettings read = settings_;
    // The message can need more room than the last one, so the dialog is laid out and fitted
    // again. Returning false lets each check end with `return refuse(...)`.
    auto refuse = [this](const std::string& why) {
        problem_->SetLabel(wxString::FromUTF8(why.c_str()));
        Layout();
        GetSizer()->Fit(this);
        return false;
    };
    for (int n = 0; n < kSensors; ++n) {
        const std::string name = "T" + std::to_string(n + 1);
        SensorLimits& sensor = read.sensors[n];
        // Cleared before reading; otherwise emptying a field would leave the old limit in force.
        sensor = {};
        // The lower limit is read first, so it is the one named when both are unreadable.
        for (bool high : {false, true}) {
            const std::string text = Text(high ? high_[n] : low_[n]);
            int tenths = 0;
            if (text.empty())
                continue;
            // Limits are kept as whole tenths of a degree: 25.5 becomes 255.
            if (!ReadTenths(text, tenths))
                return refuse(name + (high ? ", górna granica" : ", dolna granica") +
                              ": wpisz liczbę z najwyżej jednym miejscem po przecinku, np. 25.5");
            (high ? sensor.high : sensor.low) = tenths;
        }
        // An unticked sensor loses its limits, although they still had to be readable. A ticked
        // one must have at least one limit.
        if (!on_[n]->GetValue()) {
            sensor = {};
        } else if (!sensor.On()) {
            return refuse(name + ": włączony czujnik potrzebuje dolnej lub górnej granicy");
        }
    }
    if (!ReadTenths(Text(hysteresis_), read.hysteresisTenths) || read.hysteresisTenths < 0)
        return refuse("Histereza: wpisz liczbę nieujemną, np. 0.5");
    if (!ReadWholeNumber(Text(missing_), 100000, read.missingReadings))
        return refuse("Brak odczytu: wpisz liczbę całkowitą od 0");
    // The upper bound is thirty days, 2,592,000 seconds.
    if (!ReadWholeNumber(Text(silence_), 30 * 24 * 3600, read.silenceSeconds))
        return refuse("Termometr milczy: wpisz liczbę sekund od 0");
    read.sound = sound_->GetValue();
    read.command = Text(command_);
    // Checks the settings as a whole, so it has to come after all the fields have been read.
    if (const std::string problem = SettingsProblem(read); !problem.empty())
        return refuse(problem);
    // Removes the reason for an earlier refusal.
    problem_->SetLabel(wxEmptyString);
    settings_ = read;
    return true;
}

wxString AlarmDialog::Problem() const {
    return problem_->GetLabel();
}

void EditAlarms(wxWindow* parent) {
    AlarmDialog dialog(parent, ProgramAlarmSettings());
    if (dialog.ShowModal() != wxID_OK)
        return;
    // The settings come from the dialog's accepted copy, not from its fields; a false result is
    // reported with the file's path.
    if (!ApplyAlarmSettings(dialog.Settings()))
        ShowBox(U8("Nie można zapisać ustawień alarmów w pliku:\n") +
                    wxString(AlarmConfigPath().native()),
                U8("BŁĄD"), wxOK | wxICON_ERROR);
}

} // namespace dazod8o
