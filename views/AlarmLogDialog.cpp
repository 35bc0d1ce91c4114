#include "views/AlarmLogDialog.h"

#include "alarms/AlarmActions.h"
#include "readings/Reading.h"
#include "readings/ReceiptText.h"
#include "store/CsvFile.h"

#include <algorithm>
#include <fstream>
#include <thread>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace dazod8o {

namespace {

wxString U8(const std::string& text) {
    return wxString::FromUTF8(text.c_str());
}

// A log longer than this is shown from its end.
constexpr std::streamoff kMostBytes = 16 * 1024 * 1024;

std::string ReadTail(const std::filesystem::path& path, std::string& problem) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        problem = "Dziennik alarmów jest pusty: żaden alarm nie został jeszcze zapisany.";
        return {};
    }
    const std::streamoff size = in.tellg();
    const std::streamoff from = std::max<std::streamoff>(0, size - kMostBytes);
    in.seekg(from);
    std::string text(static_cast<std::size_t>(size - from), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (from > 0) {
        text.erase(0, std::min(text.size(), text.find('\n') + 1));
        problem = "Pokazano koniec dziennika (ostatnie 16 MB).";
    }
    return text;
}

} // namespace

std::vector<AlarmLogRow> ParseAlarmLogRows(const std::string& text) {
    const char separator = AlarmLogSeparator(text);
    std::vector<AlarmLogRow> rows;
    AlarmLogEntry entry;
    std::optional<std::int64_t> previous;
    for (std::string_view line : CsvLines(text)) {
        AlarmLogRow row;
        if (!ReadAlarmLogLine(line, separator, entry) ||
            !ReadReceiptSpreadsheetText(entry.time, row.localMs))
            continue;
        ReceiptTime time;
        if (AlarmLogEntryTime(entry, previous, time))
            previous = row.unixMs = time.unixMs;
        row.time = entry.time.substr(0, 19);
        row.number = std::move(entry.number);
        row.sensor = std::move(entry.sensor);
        row.value = std::move(entry.value);
        row.limit = std::move(entry.limit);
        row.event = std::move(entry.event);
        row.kind = std::move(entry.kind);
        rows.push_back(std::move(row));
    }
    return rows;
}

AlarmLogDialog::AlarmLogDialog(wxWindow* parent, std::filesystem::path log,
                               const SensorNames& names)
    : wxDialog(parent, wxID_ANY, U8("Dziennik alarmów"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      log_(std::move(log)), self_(std::make_shared<AlarmLogDialog*>(this)) {
    auto* page = new wxBoxSizer(wxVERTICAL);
    auto* filters = new wxBoxSizer(wxHORIZONTAL);
    filters->Add(new wxStaticText(this, wxID_ANY, U8("Czujnik:")), 0,
                 wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    sensor_ = new wxChoice(this, wxID_ANY);
    sensor_->Append(U8("wszystkie"));
    for (int n = 0; n < kSensors; ++n) {
        const std::string sensor = "T" + std::to_string(n + 1);
        sensor_->Append(U8(names.Name(n).empty() ? sensor : sensor + " " + names.Name(n)));
    }
    sensor_->Append(U8("termometr (milczy)"));
    sensor_->SetSelection(0);
    filters->Add(sensor_, 0, wxRIGHT, 16);
    filters->Add(new wxStaticText(this, wxID_ANY, U8("Okres:")), 0,
                 wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    period_ = new wxChoice(this, wxID_ANY);
    for (const char* period :
         {"cały dziennik", "ostatnie 24 godziny", "ostatnie 7 dni", "ostatnie 30 dni"})
        period_->Append(U8(period));
    period_->SetSelection(0);
    filters->Add(period_);
    page->Add(filters, 0, wxALL, 10);

    list_ = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxSize(940, 420),
                           wxLC_REPORT | wxLC_SINGLE_SEL);
    for (const char* title :
         {"Czas", "Czujnik", "Zdarzenie", "Wartość [°C]", "Granica [°C]", "Rodzaj", "Numer"})
        list_->AppendColumn(U8(title));
    FitColumns();
    list_->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        CallAfter([this] { GiveTheEventTheRoom(); });
    });
    page->Add(list_, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
    // The chosen entry's event whole, for a comment longer than its column.
    whole_ = new wxStaticText(this, wxID_ANY, wxString());
    page->Add(whole_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) {
        whole_->SetLabel(list_->GetItemText(event.GetIndex(), kEventColumn));
        whole_->Wrap(list_->GetClientSize().x);
        Layout();
    });
    said_ = new wxStaticText(this, wxID_ANY, U8("Wczytywanie dziennika…"));
    page->Add(said_, 0, wxALL, 10);
    auto* close = new wxButton(this, wxID_CANCEL, U8("Zamknij"));
    page->Add(close, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetEscapeId(wxID_CANCEL);
    SetSizerAndFit(page);
    CentreOnParent();

    const auto refilter = [this](wxCommandEvent&) { ShowRows(); };
    sensor_->Bind(wxEVT_CHOICE, refilter);
    period_->Bind(wxEVT_CHOICE, refilter);

    // The names shown beside the sensors' numbers.
    std::vector<std::string> named(kSensors);
    for (int n = 0; n < kSensors; ++n)
        named[n] = names.Name(n);
    std::weak_ptr<AlarmLogDialog*> self = self_;
    std::thread([self, path = log_, named] {
        std::string problem;
        const std::string text = ReadTail(path, problem);
        auto rows = std::make_shared<std::vector<AlarmLogRow>>(ParseAlarmLogRows(text));
        for (AlarmLogRow& row : *rows)
            if (row.sensor.size() == 2 && row.sensor[0] == 'T' && row.sensor[1] >= '1' &&
                row.sensor[1] <= '8' && !named[row.sensor[1] - '1'].empty())
                row.sensor += " " + named[row.sensor[1] - '1'];
        wxTheApp->CallAfter([self, rows, problem] {
            const auto dialog = self.lock();
            if (!dialog)
                return;
            (*dialog)->rows_ = std::move(*rows);
            (*dialog)->loaded_ = true;
            (*dialog)->problem_ = U8(problem);
            (*dialog)->ShowRows();
        });
    }).detach();
}

AlarmLogDialog::~AlarmLogDialog() = default;

wxString AlarmLogDialog::Said() const {
    return said_->GetLabel();
}

wxString AlarmLogDialog::WholeEvent() const {
    return whole_->GetLabelText();
}

void AlarmLogDialog::ShowRows() {
    if (!loaded_)
        return;
    const int sensor = sensor_->GetSelection(); // 0 all, 1..8 T1..T8, 9 the thermometer
    static const std::int64_t kPeriodMs[] = {0, 24LL * 3600000, 7 * 24LL * 3600000,
                                             30 * 24LL * 3600000};
    const std::int64_t period = kPeriodMs[std::max(0, period_->GetSelection())];
    const ReceiptTime now = ReceiptNow();
    const std::int64_t nowCivil = now.unixMs + std::int64_t{now.utcOffsetMinutes} * 60000;
    list_->Freeze();
    list_->DeleteAllItems();
    whole_->SetLabel(wxString());
    long shown = 0;
    for (auto row = rows_.rbegin(); row != rows_.rend(); ++row) {
        if (sensor >= 1 && sensor <= kSensors &&
            row->sensor.rfind("T" + std::to_string(sensor), 0) != 0)
            continue;
        if (sensor == kSensors + 1 && row->sensor != "-")
            continue;
        if (period > 0 &&
            (row->unixMs ? *row->unixMs < now.unixMs - period : row->localMs < nowCivil - period))
            continue;
        const long item = list_->InsertItem(shown, U8(row->time));
        list_->SetItem(item, 1, U8(row->sensor == "-" ? "termometr" : row->sensor));
        list_->SetItem(item, 2, U8(row->event));
        list_->SetItem(item, 3, U8(row->value));
        list_->SetItem(item, 4, U8(row->limit));
        list_->SetItem(item, 5, U8(row->kind));
        list_->SetItem(item, 6, U8(row->number));
        ++shown;
    }
    FitColumns();
    list_->Thaw();
    const wxString count = wxString::Format(U8("Wpisów: %ld z %zu."), shown, rows_.size());
    said_->SetLabel(problem_.empty() ? count : problem_ + wxT(" ") + count);
    Layout();
}

// Each column as wide as its widest text; the dialog grows to show them,
// as far as the screen allows.
void AlarmLogDialog::FitColumns() {
    for (int column = 0; column < list_->GetColumnCount(); ++column)
        list_->SetColumnWidth(column, wxLIST_AUTOSIZE_USEHEADER);
    eventWidth_ = list_->GetColumnWidth(kEventColumn);
    // Grown once to show every column, within the screen.
    int all = 0;
    for (int column = 0; column < list_->GetColumnCount(); ++column)
        all += list_->GetColumnWidth(column);
    const int missing = all - list_->GetClientSize().x;
    if (missing > 0) {
        const int most = wxDisplay(this).GetClientArea().width * 9 / 10;
        SetSize(std::max(GetSize().x, std::min(most, GetSize().x + missing)), -1);
        CentreOnParent();
    }
    GiveTheEventTheRoom();
}

// The event, the one text of no bound, takes the room the other columns
// leave: more when there is more, and when there is too little it is cut
// (shown whole below the list when chosen) rather than push the others out.
void AlarmLogDialog::GiveTheEventTheRoom() {
    int others = 0;
    for (int column = 0; column < list_->GetColumnCount(); ++column)
        if (column != kEventColumn)
            others += list_->GetColumnWidth(column);
    const int room = list_->GetClientSize().x - others;
    const int width = std::max(room, std::min(eventWidth_, 240));
    if (list_->GetColumnWidth(kEventColumn) != width)
        list_->SetColumnWidth(kEventColumn, width);
}

void ShowAlarmLog(wxWindow* parent, const std::filesystem::path& log, const SensorNames& names) {
    AlarmLogDialog dialog(parent, log, names);
    dialog.ShowModal();
}

} // namespace dazod8o
