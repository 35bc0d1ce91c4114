#include "views/AlarmDialog.h"

#include "alarms/AlarmCommands.h"
#include "services/ProgramAlarms.h"
#include "services/ProgramConfig.h"
#include "services/ProgramNotifications.h"
#include "toolkit/Boxes.h"
#include "views/DialogButtons.h"
#include "views/NotifyPanel.h"

#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace dazod8o {

namespace {

wxString U8(const char* text) {
    return wxString::FromUTF8(text);
}

wxString U8(const std::string& text) {
    return wxString::FromUTF8(text.c_str());
}

// Blanks at both ends are dropped, so a field holding only blanks counts as empty.
std::string Text(wxTextCtrl* field) {
    return std::string(field->GetValue().Strip(wxString::both).utf8_str());
}

std::string SensorKey(int sensor, bool high) {
    return "T" + std::to_string(sensor + 1) + (high ? "_max" : "_min");
}

} // namespace

AlarmDialog::AlarmDialog(wxWindow* parent, const AlarmSettings& settings,
                         const std::vector<SettingsFault>& faults,
                         const std::string& commandProblem, ProgramNotifications* notifications)
    : wxDialog(parent, wxID_ANY, U8("Alarmy"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE),
      settings_(settings) {
    for (const SettingsFault& fault : faults)
        faults_[fault.key] = fault;
    // A field shows the file's text of a key that did not read.
    auto shown = [this](const std::string& key, const wxString& value) {
        const auto fault = faults_.find(key);
        const wxString text = fault == faults_.end() ? value : U8(fault->second.text);
        if (fault != faults_.end())
            shown_[key] = text;
        return text;
    };

    auto* page = new wxBoxSizer(wxVERTICAL);
    auto* limits = new wxFlexGridSizer(5, wxSize(12, 4));
    for (const char* heading :
         {"Czujnik", "Włączony", "Dolna granica [°C]", "Górna granica [°C]", ""})
        limits->Add(new wxStaticText(this, wxID_ANY, U8(heading)), 0, wxALIGN_CENTER_VERTICAL);
    for (int n = 0; n < kSensors; ++n) {
        const SensorLimits& sensor = settings.sensors[n];
        const std::string lowKey = SensorKey(n, false), highKey = SensorKey(n, true);
        limits->Add(new wxStaticText(this, wxID_ANY, wxString::Format("T%d", n + 1)), 0,
                    wxALIGN_CENTER_VERTICAL);
        on_[n] = new wxCheckBox(this, wxID_ANY, wxEmptyString);
        // A limit the file has but that did not read was meant to be on.
        onAtFirst_[n] = sensor.On() || faults_.count(lowKey) || faults_.count(highKey);
        on_[n]->SetValue(onAtFirst_[n]);
        limits->Add(on_[n], 0, wxALIGN_CENTER);
        low_[n] = new wxTextCtrl(
            this, wxID_ANY,
            shown(lowKey, sensor.low ? wxString(TenthsText(*sensor.low)) : wxString()));
        high_[n] = new wxTextCtrl(
            this, wxID_ANY,
            shown(highKey, sensor.high ? wxString(TenthsText(*sensor.high)) : wxString()));
        limits->Add(low_[n], 0, wxEXPAND);
        limits->Add(high_[n], 0, wxEXPAND);
        limits->Add(Note({lowKey, highKey}), 0, wxALIGN_CENTER_VERTICAL);
    }
    page->Add(limits, 0, wxALL, 10);

    auto* rest = new wxFlexGridSizer(4, wxSize(8, 4));
    auto row = [&](const char* label, wxTextCtrl*& field, const char* key, const wxString& value,
                   const char* after) {
        rest->Add(new wxStaticText(this, wxID_ANY, U8(label)), 0, wxALIGN_CENTER_VERTICAL);
        field = new wxTextCtrl(this, wxID_ANY, shown(key, value));
        rest->Add(field, 0, wxEXPAND);
        rest->Add(new wxStaticText(this, wxID_ANY, U8(after)), 0, wxALIGN_CENTER_VERTICAL);
        rest->Add(Note({key}), 0, wxALIGN_CENTER_VERTICAL);
    };
    row("Histereza [°C]:", hysteresis_, "histereza", TenthsText(settings.hysteresisTenths),
        "alarm trwa, aż wartość wróci o tyle w granice");
    row("Brak odczytu:", missing_, "brak_odczytu", wxString::Format("%d", settings.missingReadings),
        "pomiarów z rzędu bez wartości czujnika (0 – wyłączone)");
    row("Termometr milczy:", silence_, "milczenie", wxString::Format("%d", settings.silenceSeconds),
        "sekund bez pomiaru (0 – trzy okresy pomiarów)");
    page->Add(rest, 0, wxLEFT | wxRIGHT, 10);

    auto* soundRow = new wxBoxSizer(wxHORIZONTAL);
    sound_ = new wxCheckBox(this, wxID_ANY, U8("Sygnał dźwiękowy przy początku alarmu"));
    sound_->SetValue(settings.sound);
    soundRow->Add(sound_, 0, wxALIGN_CENTER_VERTICAL);
    soundRow->Add(Note({"dzwiek"}), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 12);
    page->Add(soundRow, 0, wxALL, 10);
    page->Add(
        new wxStaticText(this, wxID_ANY, U8("Polecenie uruchamiane przy początku i końcu alarmu:")),
        0, wxLEFT | wxRIGHT, 10);
    command_ = new wxTextCtrl(this, wxID_ANY, U8(settings.command));
    page->Add(command_, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    commandNote_ = new wxStaticText(
        this, wxID_ANY,
        commandProblem.empty() ? wxString() : U8("Nie da się uruchomić: " + commandProblem + "."));
    commandNote_->SetForegroundColour(wxColour(200, 0, 0));
    page->Add(commandNote_, 0, wxLEFT | wxRIGHT, 10);
    auto* secondsRow = new wxBoxSizer(wxHORIZONTAL);
    secondsRow->Add(new wxStaticText(this, wxID_ANY, U8("Czas polecenia:")), 0,
                    wxALIGN_CENTER_VERTICAL);
    commandSeconds_ = new wxTextCtrl(
        this, wxID_ANY, shown("czas_polecenia", wxString::Format("%d", settings.commandSeconds)));
    secondsRow->Add(commandSeconds_, 0, wxLEFT | wxRIGHT, 8);
    secondsRow->Add(new wxStaticText(this, wxID_ANY, U8("sekund, potem polecenie jest przerywane")),
                    0, wxALIGN_CENTER_VERTICAL);
    secondsRow->Add(Note({"czas_polecenia"}), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 12);
    page->Add(secondsRow, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    auto* logRow = new wxBoxSizer(wxHORIZONTAL);
    polishLog_ = new wxCheckBox(this, wxID_ANY, U8("Dziennik alarmów dla arkusza po polsku (;)"));
    polishLog_->SetValue(settings.polishLog);
    logRow->Add(polishLog_, 0, wxALIGN_CENTER_VERTICAL);
    logRow->Add(Note({"dziennik"}), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 12);
    page->Add(logRow, 0, wxALL, 10);

    // Keys the dialog has no field for.
    wxString others;
    for (const auto& [key, fault] : faults_)
        if (!notes_.count(key))
            others += (others.empty() ? wxString() : wxString(wxT("\n"))) +
                      U8(key + " = „" + fault.text + "”: " + fault.advice + " (zostaje w pliku)");
    if (!others.empty()) {
        auto* note = new wxStaticText(this, wxID_ANY, others);
        note->SetForegroundColour(wxColour(200, 0, 0));
        page->Add(note, 0, wxLEFT | wxRIGHT, 10);
    }

    problem_ = new wxStaticText(this, wxID_ANY, wxEmptyString);
    problem_->SetForegroundColour(wxColour(200, 0, 0));
    wxSizer* whole = page;
    if (notifications) {
        // The notifications beside the alarms: the dialog stays as tall.
        auto* columns = new wxBoxSizer(wxHORIZONTAL);
        columns->Add(page, 0, wxEXPAND);
        notify_ = new NotifyPanel(this, *notifications);
        columns->Add(notify_, 0, wxALL, 10);
        whole = new wxBoxSizer(wxVERTICAL);
        whole->Add(columns, 0, wxEXPAND);
    }
    whole->Add(problem_, 0, wxEXPAND | wxALL, 10);

    AddAcceptButtons(this, whole, [this] { return Accept(); });
    SetSizerAndFit(whole);
    CentreOnParent();
}

wxStaticText* AlarmDialog::Note(std::initializer_list<std::string> keys) {
    wxString text;
    for (const std::string& key : keys)
        if (const auto fault = faults_.find(key); fault != faults_.end())
            text += (text.empty() ? wxString() : wxString(wxT("\n"))) +
                    U8("w pliku " + key + " = „" + fault->second.text +
                       "”, pominięte: " + fault->second.advice);
    auto* note = new wxStaticText(this, wxID_ANY, text);
    note->SetForegroundColour(wxColour(200, 0, 0));
    for (const std::string& key : keys)
        notes_[key] = note;
    return note;
}

bool AlarmDialog::Untouched(const std::string& key, const wxString& now) const {
    const auto shown = shown_.find(key);
    return shown != shown_.end() && now == shown->second;
}

wxString AlarmDialog::NoteBeside(const std::string& key) const {
    const auto note = notes_.find(key);
    return note == notes_.end() ? wxString() : note->second->GetLabel();
}

wxString AlarmDialog::CommandNote() const {
    return commandNote_->GetLabel();
}

bool AlarmDialog::Accept() {
    AlarmSettings read = settings_;
    std::set<std::string> kept;
    auto refuse = [this](const std::string& why) {
        problem_->SetLabel(wxString::FromUTF8(why.c_str()));
        Layout();
        GetSizer()->Fit(this);
        return false;
    };
    for (int n = 0; n < kSensors; ++n) {
        const std::string name = "T" + std::to_string(n + 1);
        SensorLimits& sensor = read.sensors[n];
        sensor = {};
        const bool onAsShown = on_[n]->GetValue() == onAtFirst_[n];
        bool keptHere = false;
        for (bool high : {false, true}) {
            wxTextCtrl* field = high ? high_[n] : low_[n];
            const std::string key = SensorKey(n, high);
            if (onAsShown && Untouched(key, field->GetValue())) {
                kept.insert(key); // the file's text stays; the limit stays off
                keptHere = true;
                continue;
            }
            const std::string text = Text(field);
            int tenths = 0;
            if (text.empty())
                continue;
            if (!ReadTenths(text, tenths))
                return refuse(name + (high ? ", górna granica" : ", dolna granica") +
                              ": wpisz liczbę z najwyżej jednym miejscem po przecinku, np. 25.5");
            (high ? sensor.high : sensor.low) = tenths;
        }
        if (!on_[n]->GetValue()) {
            sensor = {};
        } else if (!sensor.On() && !keptHere) {
            return refuse(name + ": włączony czujnik potrzebuje dolnej lub górnej granicy");
        }
    }
    // A field of a key that did not read, left as it was, keeps the file's
    // text and the default.
    auto number = [&](wxTextCtrl* field, const char* key, auto&& parse) {
        if (Untouched(key, field->GetValue())) {
            kept.insert(key);
            return true;
        }
        return parse(Text(field));
    };
    if (!number(hysteresis_, "histereza", [&](const std::string& text) {
            return ReadTenths(text, read.hysteresisTenths) && read.hysteresisTenths >= 0;
        }))
        return refuse("Histereza: wpisz liczbę nieujemną, np. 0.5");
    if (!number(missing_, "brak_odczytu", [&](const std::string& text) {
            return ReadWholeNumber(text, 100000, read.missingReadings);
        }))
        return refuse("Brak odczytu: wpisz liczbę całkowitą od 0");
    if (!number(silence_, "milczenie", [&](const std::string& text) {
            return ReadWholeNumber(text, 30 * 24 * 3600, read.silenceSeconds);
        }))
        return refuse("Termometr milczy: wpisz liczbę sekund od 0");
    if (!number(commandSeconds_, "czas_polecenia", [&](const std::string& text) {
            return ReadWholeNumber(text, kMostCommandSeconds, read.commandSeconds) &&
                   read.commandSeconds > 0;
        }))
        return refuse("Czas polecenia: wpisz liczbę sekund od 1 do 86400");
    // A check box of a key that did not read shows the default; left so, the
    // file keeps its text.
    auto flag = [&](wxCheckBox* box, const char* key, bool atFirst, bool& value) {
        if (faults_.count(key) && box->GetValue() == atFirst)
            kept.insert(key);
        else
            value = box->GetValue();
    };
    flag(sound_, "dzwiek", settings_.sound, read.sound);
    read.command = Text(command_);
    flag(polishLog_, "dziennik", settings_.polishLog, read.polishLog);
    if (const std::string problem = SettingsProblem(read); !problem.empty())
        return refuse(problem);
    if (notify_) {
        std::string problem;
        if (!notify_->Accept(problem))
            return refuse("Powiadomienia: " + problem);
    }
    problem_->SetLabel(wxEmptyString);
    settings_ = read;
    kept_ = kept;
    return true;
}

wxString AlarmDialog::Problem() const {
    return problem_->GetLabel();
}

void EditAlarms(wxWindow* parent, ProgramAlarms& alarms, ProgramNotifications* notifications) {
    const AlarmSettings& settings = alarms.Settings();
    AlarmDialog dialog(parent, settings, alarms.Faults(), CommandProblem(settings.command),
                       notifications);
    if (dialog.ShowModal() != wxID_OK)
        return;
    bool kept = alarms.Apply(dialog.Settings(), dialog.Kept());
    if (notifications && dialog.Notifications()) {
        kept = notifications->Apply(dialog.Notifications()->Settings(),
                                    dialog.Notifications()->Kept()) &&
               kept;
        alarms.Keeper().SetReminder(std::chrono::milliseconds(
            static_cast<std::int64_t>(notifications->Settings().reminderMinutes * 60000)));
    }
    if (!kept)
        ShowBox(U8("Nie można zapisać ustawień alarmów w pliku:\n") +
                    wxString(ProgramConfigPath().native()),
                U8("BŁĄD"), wxOK | wxICON_ERROR);
}

} // namespace dazod8o
