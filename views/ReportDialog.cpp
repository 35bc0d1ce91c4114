/*
 * Asks for a report's period, sensors and headings, and turns the period into a range of table
 * rows. Accept gathers the fields into a ReportChoices and passes it to RowsOfChoice, which checks
 * it against the model and finds the rows; only a choice that passes replaces choices_.
 * AskedPeriodOfChoice works out the same time limits from the same choice, so a change to the
 * limits in one belongs in the other too. Times are handled as local civil milliseconds until
 * PeriodEndOfLocal converts them for comparison with the receipts.
 */
#include "views/ReportDialog.h"

#include "model/MeasurementModel.h"
#include "report/Report.h"
#include "views/DialogButtons.h"

#include <algorithm>
#include <cstdio>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace dazod8o {

namespace {

// 86 400 000 still fits the int it is multiplied in; thirty days written the same way would
// overflow before the widening.
constexpr std::int64_t kDayMs = 24 * 60 * 60 * 1000;

wxString U8(const char* text) {
    return wxString::FromUTF8(text);
}

wxString U8(const std::string& text) {
    return wxString::FromUTF8(text.c_str());
}

// Strips blanks at both ends, so a field holding only spaces reads as empty.
std::string Utf8(const wxString& text) {
    return std::string(text.Strip(wxString::both).utf8_str());
}

// Howard Hinnant's days to a civil date.
void CivilFromDays(std::int64_t days, int& year, int& month, int& day) {
    // Moves day 0 from 1970-01-01 to 0000-03-01. With years that begin in March the leap day comes
    // last and does not shift the other months.
    days += 719468;
    // An era is 400 years, or 146097 days. The subtraction makes the division round down for
    // negative days too, which keeps dayOfEra between 0 and 146096.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Month 0 is March, so 10 and 11 are January and February of the next civil year. For days =
    // 0: era 4, yearOfEra 369, dayOfYear 306, monthIndex 10, which gives 1 January and 369 + 1600
    // + 1 = 1970.
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

} // namespace

std::string LocalMinuteText(std::int64_t localMs) {
    // Both divisions round down, so times before 1970 keep a minute of the day from 0 to 1439. For
    // -1 ms: minutes = -1, days = -1, inDay = 1439, that is 1969-12-31 23:59.
    const std::int64_t minutes = (localMs >= 0 ? localMs : localMs - 59999) / 60000;
    const std::int64_t days = (minutes >= 0 ? minutes : minutes - 1439) / 1440;
    const int inDay = static_cast<int>(minutes - days * 1440);
    int year = 0, month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", year, month, day, inDay / 60,
                  inDay % 60);
    return text;
}

std::int64_t ReportNowLocalMs() {
    return LocalMs(ReceiptNow());
}

// Leaves fromMs and toMs untouched when it returns false. The order of the two typed times is not
// checked here; RowsOfChoice refuses a reversed pair.
bool AskedPeriodOfChoice(const ReportChoices& choices, std::int64_t nowLocalMs,
                         std::int64_t& fromMs, std::int64_t& toMs) {
    std::int64_t from = 0, to = 0;
    switch (choices.period) {
    case ReportPeriod::LastDay:
        toMs = PeriodEndOfLocal(nowLocalMs, false);
        fromMs = toMs - kDayMs;
        return true;
    case ReportPeriod::Between:
        if (!ReadLocalTime(choices.from, from) || !ReadLocalTime(choices.to, to))
            return false;
        fromMs = PeriodEndOfLocal(from, true);
        toMs = PeriodEndOfLocal(to, false);
        return true;
    default:
        return false;
    }
}

bool RowsOfChoice(const ReportChoices& choices, const MeasurementModel& model,
                  const ChartShown& shown, std::int64_t nowLocalMs, std::size_t& firstRow,
                  std::size_t& lastRow, std::string& problem) {
    // Only the low eight bits count, one for each sensor; a mask of 0x100 is refused as empty.
    if ((choices.sensors & 0xFFu) == 0) {
        problem = "Wybierz co najmniej jeden czujnik.";
        return false;
    }
    // A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
    // number, and the row count caps it so that the last row stays inside the table.
    const std::size_t inUse = std::min<std::size_t>(
        static_cast<std::size_t>(std::max(0, model.RowsInUse())), model.RowCount());
    // Must come before the periods: with no rows, inUse - 1 would wrap round.
    if (inUse == 0) {
        problem = "Tabela nie zawiera jeszcze żadnego pomiaru.";
        return false;
    }
    switch (choices.period) {
    case ReportPeriod::Table:
        firstRow = 0;
        lastRow = inUse - 1;
        return true;
    case ReportPeriod::Chart: {
        // The chart's range excludes its end, and a negative end means up to the last row in use.
        // With first 10, end 50 and 30 rows in use, the result is rows 10 to 29.
        const std::size_t first = static_cast<std::size_t>(std::max(0, shown.first));
        const std::size_t end =
            shown.end < 0 ? inUse : std::min(inUse, static_cast<std::size_t>(shown.end));
        if (end <= first) {
            problem = "Wykres nie pokazuje żadnego pomiaru.";
            return false;
        }
        firstRow = first;
        lastRow = end - 1;
        return true;
    }
    case ReportPeriod::LastDay: {
        // 24 real hours, whatever the clock did meanwhile.
        const std::int64_t now = PeriodEndOfLocal(nowLocalMs, false);
        if (!RowsOfPeriod(model.Receipts(), inUse, now - kDayMs, now, firstRow, lastRow)) {
            problem = "W ostatnich 24 godzinach nie odebrano żadnego pomiaru.";
            return false;
        }
        return true;
    }
    case ReportPeriod::Between: {
        std::int64_t from = 0, to = 0;
        if (!ReadLocalTime(choices.from, from)) {
            problem = "Od: wpisz datę i godzinę, np. 2027-01-02 08:00";
            return false;
        }
        if (!ReadLocalTime(choices.to, to)) {
            problem = "Do: wpisz datę i godzinę, np. 2027-01-02 16:00";
            return false;
        }
        // Compares the times as typed, before their conversion; equal times pass.
        if (to < from) {
            problem = "Początek okresu musi poprzedzać jego koniec.";
            return false;
        }
        if (!RowsOfPeriod(model.Receipts(), inUse, PeriodEndOfLocal(from, true),
                          PeriodEndOfLocal(to, false), firstRow, lastRow)) {
            problem = "W tym okresie nie odebrano żadnego pomiaru.";
            return false;
        }
        return true;
    }
    }
    return false;
}

ReportDialog::ReportDialog(wxWindow* parent, const ReportChoices& choices,
                           const MeasurementModel& model, const ChartShown& shown,
                           std::int64_t nowLocalMs)
    : wxDialog(parent, wxID_ANY, U8("Raport PDF"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE),
      model_(model), shown_(shown), nowLocalMs_(nowLocalMs), choices_(choices) {
    auto* page = new wxBoxSizer(wxVERTICAL);

    page->Add(new wxStaticText(this, wxID_ANY, U8("Okres:")), 0, wxLEFT | wxRIGHT | wxTOP, 10);
    // Follows the order of ReportPeriod: the position in periods_ is cast to and from that enum,
    // here and in Accept.
    const char* const periodNames[] = {"cała tabela", "to, co pokazuje wykres",
                                       "ostatnie 24 godziny", "od"};
    auto* periods = new wxBoxSizer(wxVERTICAL);
    // The four buttons are created in one run, the first with wxRB_GROUP, so that they exclude one
    // another, although the last is laid out in a row of its own beside the time fields.
    for (int n = 0; n < 4; ++n)
        periods_[n] = new wxRadioButton(this, wxID_ANY, U8(periodNames[n]), wxDefaultPosition,
                                        wxDefaultSize, n == 0 ? wxRB_GROUP : 0);
    for (int n = 0; n < 3; ++n)
        periods->Add(periods_[n], 0, wxTOP, 4);
    auto* between = new wxBoxSizer(wxHORIZONTAL);
    const wxSize timeSize(GetTextExtent(wxT("2027-01-02 08:00")).x + 30, -1);
    from_ = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, timeSize);
    to_ = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, timeSize);
    between->Add(periods_[3], 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    between->Add(from_, 0, wxALIGN_CENTER_VERTICAL);
    between->Add(new wxStaticText(this, wxID_ANY, U8("do")), 0,
                 wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 6);
    between->Add(to_, 0, wxALIGN_CENTER_VERTICAL);
    periods->Add(between, 0, wxTOP, 4);
    page->Add(periods, 0, wxLEFT | wxRIGHT, 20);
    periods_[static_cast<int>(choices.period)]->SetValue(true);
    // A period of one's own starts as the last day, to be changed.
    from_->ChangeValue(
        U8(choices.from.empty() ? LocalMinuteText(nowLocalMs - kDayMs) : choices.from));
    to_->ChangeValue(U8(choices.to.empty() ? LocalMinuteText(nowLocalMs) : choices.to));
    // Bound to all four, because the event comes from the button that becomes selected: leaving
    // "od" is noticed only through the others. SetValue sends no such event, hence the direct call
    // after the loop.
    for (wxRadioButton* button : periods_)
        button->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { ShowTimesEnabled(); });
    ShowTimesEnabled();

    page->Add(new wxStaticText(this, wxID_ANY, U8("Czujniki:")), 0, wxLEFT | wxRIGHT | wxTOP, 10);
    auto* sensors = new wxGridSizer(2, 4, 4, 12);
    for (int n = 0; n < kSensors; ++n) {
        sensors_[n] = new wxCheckBox(this, wxID_ANY,
                                     U8(model.Names().Or(n, "czujnik " + std::to_string(n + 1))));
        sensors_[n]->SetValue((choices.sensors >> n) & 1u);
        sensors->Add(sensors_[n]);
    }
    page->Add(sensors, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    page->AddSpacer(6);

    auto* fields = new wxFlexGridSizer(2, 6, 8);
    fields->AddGrowableCol(1);
    title_ = new wxTextCtrl(this, wxID_ANY, U8(choices.title));
    title_->SetMinSize(wxSize(title_->GetTextExtent(wxT("m")).x * 36, -1));
    checkedBy_ = new wxTextCtrl(this, wxID_ANY, U8(choices.checkedBy));
    fields->Add(new wxStaticText(this, wxID_ANY, U8("Tytuł:")), 0, wxALIGN_CENTER_VERTICAL);
    fields->Add(title_, 1, wxEXPAND);
    fields->Add(new wxStaticText(this, wxID_ANY, U8("Sprawdza:")), 0, wxALIGN_CENTER_VERTICAL);
    fields->Add(checkedBy_, 1, wxEXPAND);
    page->Add(fields, 0, wxEXPAND | wxALL, 10);

    problem_ = new wxStaticText(this, wxID_ANY, wxEmptyString);
    problem_->SetForegroundColour(wxColour(200, 0, 0));
    page->Add(problem_, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);

    AddAcceptButtons(this, page, [this] { return Accept(); });
    SetSizerAndFit(page);
    CentreOnParent();
}

// Disabled fields keep their text, and Accept still reads it, so the typed times survive a switch
// to another period.
void ReportDialog::ShowTimesEnabled() {
    const bool own = periods_[static_cast<int>(ReportPeriod::Between)]->GetValue();
    from_->Enable(own);
    to_->Enable(own);
}

bool ReportDialog::Accept() {
    ReportChoices read;
    for (int n = 0; n < 4; ++n)
        if (periods_[n]->GetValue())
            read.period = static_cast<ReportPeriod>(n);
    read.from = Utf8(from_->GetValue());
    read.to = Utf8(to_->GetValue());
    // Cleared first, because ReportChoices starts with all eight bits set and the loop only adds
    // bits. Sensors 1 and 3 ticked give 1 | 4 = 5.
    read.sensors = 0;
    for (int n = 0; n < kSensors; ++n)
        if (sensors_[n]->GetValue())
            read.sensors |= 1u << n;
    read.title = Utf8(title_->GetValue());
    read.checkedBy = Utf8(checkedBy_->GetValue());
    std::string problem;
    // The row members are handed over directly, so they are meaningful only after a success.
    // nowLocalMs_ was fixed when the dialog was made, so each attempt judges the same 24 hours.
    if (!RowsOfChoice(read, model_, shown_, nowLocalMs_, firstRow_, lastRow_, problem)) {
        problem_->SetLabel(U8(problem));
        Layout();
        // Grows the window for the reason, whose label was empty at the first fitting.
        GetSizer()->Fit(this);
        return false;
    }
    problem_->SetLabel(wxEmptyString);
    choices_ = read;
    return true;
}

wxString ReportDialog::Problem() const {
    return problem_->GetLabel();
}

} // namespace dazod8o
