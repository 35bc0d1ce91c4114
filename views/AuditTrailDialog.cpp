/*
 * Lists the entries of an event log in a modal window, with the result of its hash chain check
 * above them. The constructor builds the controls and starts a detached thread, which reads the
 * file, checks the chain and posts both results to the GUI thread together. Until that post
 * arrives, ShowRows returns at once, so a filter changed early takes effect when the rows come.
 * From then on rows_ keeps the whole log in file order, and each filter change fills the list
 * again from it. The thread may outlive the window and reaches it through a weak pointer alone.
 */
#include "views/AuditTrailDialog.h"

#include "base/HashChain.h"
#include "readings/ReceiptText.h"

#include <thread>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace dazod8o {

namespace {

wxString U8(const std::string& text) {
    return wxString::FromUTF8(text.c_str());
}

// The kinds a reader picks, and the events of each.
struct Kind {
    // The label is what the choice shows; its place in Kinds() is the choice's selection index,
    // which ShowRows uses to find the events.
    const char* label;
    std::vector<const char*> events; // empty: every event
};
const std::vector<Kind>& Kinds() {
    // Built once, at the first call. "wszystkie" must stay first: ShowRows falls back to index 0
    // when nothing is selected.
    static const std::vector<Kind> kinds = {
        {"wszystkie", {}},
        {"ustawienia", {audit::kSetting, audit::kDeviceSetting}},
        {"alarmy i potwierdzenia",
         {audit::kAlarmStart, audit::kAlarmEnd, audit::kAlarmReminder, audit::kAlarmAcknowledged,
          audit::kAlarmLimitChanged}},
        {"powiadomienia", {audit::kNotificationSent, audit::kNotificationFailed}},
        {"termometr", {audit::kDeviceFound, audit::kDeviceLost, audit::kDeviceBack}},
        {"pliki, nagrania i raporty",
         {audit::kFileSaved, audit::kFileLoaded, audit::kRecordingOpened, audit::kRecordingClosed,
          audit::kRecordingOffered, audit::kRecordingRestored, audit::kRecordingRefused,
          audit::kReport}},
        {"uruchomienia programu", {audit::kStart, audit::kEnd, audit::kCrash}},
    };
    return kinds;
}

} // namespace

AuditTrailDialog::AuditTrailDialog(wxWindow* parent, std::filesystem::path trail)
    : wxDialog(parent, wxID_ANY, U8("Dziennik zdarzeń"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      self_(std::make_shared<AuditTrailDialog*>(this)) {
    auto* page = new wxBoxSizer(wxVERTICAL);
    checked_ = new wxStaticText(this, wxID_ANY, U8("Łańcuch skrótów: sprawdzanie…"));
    page->Add(checked_, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    auto* filters = new wxBoxSizer(wxHORIZONTAL);
    filters->Add(new wxStaticText(this, wxID_ANY, U8("Rodzaj:")), 0,
                 wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    kind_ = new wxChoice(this, wxID_ANY);
    for (const Kind& kind : Kinds())
        kind_->Append(U8(kind.label));
    kind_->SetSelection(0);
    filters->Add(kind_, 0, wxRIGHT, 16);
    filters->Add(new wxStaticText(this, wxID_ANY, U8("Okres:")), 0,
                 wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    period_ = new wxChoice(this, wxID_ANY);
    for (const char* period :
         {"cały dziennik", "ostatnie 24 godziny", "ostatnie 7 dni", "ostatnie 30 dni"})
        period_->Append(U8(period));
    period_->SetSelection(0);
    filters->Add(period_);
    page->Add(filters, 0, wxALL, 10);
    list_ = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxSize(980, 420),
                           wxLC_REPORT | wxLC_SINGLE_SEL);
    for (const char* title : {"Czas", "Zdarzenie", "Szczegóły", "Użytkownik", "Program"})
        list_->AppendColumn(U8(title));
    page->Add(list_, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
    said_ = new wxStaticText(this, wxID_ANY, U8("Wczytywanie dziennika…"));
    page->Add(said_, 0, wxALL, 10);
    page->Add(new wxButton(this, wxID_CANCEL, U8("Zamknij")), 0,
              wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    // The only button has this id, so Esc and the button close the window the same way.
    SetEscapeId(wxID_CANCEL);
    SetSizerAndFit(page);
    CentreOnParent();
    const auto refilter = [this](wxCommandEvent&) { ShowRows(); };
    kind_->Bind(wxEVT_CHOICE, refilter);
    period_->Bind(wxEVT_CHOICE, refilter);

    // Holds no ownership: once the dialog is destroyed, self_ goes with it and lock() gives null,
    // so a late result is dropped.
    std::weak_ptr<AuditTrailDialog*> self = self_;
    std::thread([self, trail] {
        auto rows = std::make_shared<std::vector<Row>>();
        std::vector<AuditLine> lines;
        std::string problem;
        ReadAuditTrail(trail, lines, problem);
        for (AuditLine& line : lines) {
            ReceiptTime at;
            ReadReceiptIsoText(line.time, at);
            // The time is read before this line because the move empties the entry's texts.
            rows->push_back({std::move(line), at.unixMs});
        }
        // Runs after the reading, on the same thread, so the entries appear only when the check
        // has ended too.
        const std::string checked = "Łańcuch skrótów: " + ChainCheckText(CheckChain(trail));
        // Controls may be touched on the GUI thread only. The rows travel by shared pointer, so
        // copying the callback copies no entries. The dialog is destroyed on that same thread, so
        // it cannot vanish between lock() and the last use.
        wxTheApp->CallAfter([self, rows, checked] {
            const auto dialog = self.lock();
            if (!dialog)
                return;
            (*dialog)->rows_ = std::move(*rows);
            (*dialog)->loaded_ = true;
            (*dialog)->checked_->SetLabel(U8(checked));
            (*dialog)->ShowRows();
        });
    }).detach();
}

AuditTrailDialog::~AuditTrailDialog() = default;

wxString AuditTrailDialog::Checked() const {
    return checked_->GetLabel();
}

wxString AuditTrailDialog::Said() const {
    return said_->GetLabel();
}

void AuditTrailDialog::ShowRows() {
    if (!loaded_)
        return;
    const Kind& kind = Kinds()[static_cast<std::size_t>(std::max(0, kind_->GetSelection()))];
    // In the order of the period choice's texts; 0 means no time limit. The LL matters: 30 days
    // are 2592000000 ms, too much for a 32-bit int.
    static const std::int64_t kPeriodMs[] = {0, 24LL * 3600000, 7 * 24LL * 3600000,
                                             30 * 24LL * 3600000};
    const std::int64_t period = kPeriodMs[std::max(0, period_->GetSelection())];
    const std::int64_t now = ReceiptNow().unixMs;
    // Frozen until the columns are sized, so that emptying and refilling show as one change.
    list_->Freeze();
    list_->DeleteAllItems();
    long shown = 0;
    // Backwards through the file's order puts the last entry written at the top.
    for (auto row = rows_.rbegin(); row != rows_.rend(); ++row) {
        if (!kind.events.empty() &&
            std::none_of(kind.events.begin(), kind.events.end(),
                         [&](const char* event) { return row->line.event == event; }))
            continue;
        if (period > 0 && row->unixMs < now - period)
            continue;
        // `shown` equals the number of items already in the list, so each entry goes in at the
        // end.
        const long item = list_->InsertItem(shown, U8(row->line.time));
        list_->SetItem(item, 1, U8(row->line.event));
        list_->SetItem(item, 2, U8(row->line.details));
        list_->SetItem(item, 3, U8(row->line.user));
        list_->SetItem(item, 4, U8(row->line.program + " " + row->line.version));
        ++shown;
    }
    for (int column = 0; column < list_->GetColumnCount(); ++column)
        list_->SetColumnWidth(column, wxLIST_AUTOSIZE_USEHEADER);
    list_->Thaw();
    // With 3 of 120 entries let through it reads "Wpisów: 3 z 120."
    said_->SetLabel(wxString::Format(U8("Wpisów: %ld z %zu."), shown, rows_.size()));
    Layout();
}

void ShowAuditTrail(wxWindow* parent, const std::filesystem::path& trail) {
    AuditTrailDialog dialog(parent, trail);
    dialog.ShowModal();
}

} // namespace dazod8o
