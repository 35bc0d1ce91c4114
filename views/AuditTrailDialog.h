// "Dziennik zdarzeń": the audit trail, newest first, filtered by kind and by
// period, with its chain's check at the top. Read and checked on a thread of
// its own: the window never waits.
#pragma once

#include "audit/AuditTrail.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include <wx/dialog.h>

class wxChoice;
class wxListCtrl;
class wxStaticText;

namespace dazod8o {

class AuditTrailDialog : public wxDialog {
public:
    AuditTrailDialog(wxWindow* parent, std::filesystem::path trail);
    ~AuditTrailDialog() override;

    bool Loaded() const { return loaded_; } // for tests
    wxListCtrl* List() const { return list_; }
    wxChoice* KindChoice() const { return kind_; }
    wxChoice* PeriodChoice() const { return period_; }
    // The check's line at the top: "Łańcuch skrótów: nienaruszony", or where it breaks.
    wxString Checked() const;
    wxString Said() const;
    void ShowRows();

private:
    struct Row {
        AuditLine line;
        std::int64_t unixMs = 0;
    };
    std::vector<Row> rows_;
    bool loaded_ = false;
    wxChoice *kind_ = nullptr, *period_ = nullptr;
    wxListCtrl* list_ = nullptr;
    wxStaticText *checked_ = nullptr, *said_ = nullptr;
    std::shared_ptr<AuditTrailDialog*> self_;
};

void ShowAuditTrail(wxWindow* parent, const std::filesystem::path& trail);

} // namespace dazod8o
