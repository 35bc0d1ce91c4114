// "Dziennik alarmów": the alarm log, newest first, filtered by sensor and by
// period. The file is read on a thread of its own: the window never waits.
#pragma once

#include "readings/SensorNames.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <wx/dialog.h>

class wxChoice;
class wxListCtrl;
class wxStaticText;

namespace dazod8o {

// One line of the log as shown.
struct AlarmLogRow {
    std::string time, number, sensor, value, limit, event, kind;
    std::int64_t localMs = 0; // the time as a civil time in milliseconds
    // The moment, by the line's zone (or this machine's for a line without).
    std::optional<std::int64_t> unixMs;
};
// The log's lines (its header and anything else left out), oldest first.
std::vector<AlarmLogRow> ParseAlarmLogRows(const std::string& text);

class AlarmLogDialog : public wxDialog {
public:
    AlarmLogDialog(wxWindow* parent, std::filesystem::path log, const SensorNames& names);
    ~AlarmLogDialog() override;

    // Until the file has been read (for tests).
    bool Loaded() const { return loaded_; }
    wxListCtrl* List() const { return list_; }
    wxChoice* SensorChoice() const { return sensor_; }
    wxChoice* PeriodChoice() const { return period_; }
    wxString Said() const;
    wxString WholeEvent() const;
    // Shows the rows the filters let through, newest first.
    void ShowRows();

private:
    static constexpr int kEventColumn = 2;
    void FitColumns();
    void GiveTheEventTheRoom();

    std::vector<AlarmLogRow> rows_;
    int eventWidth_ = 0; // what the event's texts need
    bool loaded_ = false;
    wxChoice *sensor_ = nullptr, *period_ = nullptr;
    wxListCtrl* list_ = nullptr;
    wxStaticText* said_ = nullptr;
    wxStaticText* whole_ = nullptr; // the chosen entry's event
    wxString problem_;              // what the reading of the file said
    std::filesystem::path log_;
    std::shared_ptr<AlarmLogDialog*> self_;
};

// Opens the dialog over `parent`; returns when the user closes it.
void ShowAlarmLog(wxWindow* parent, const std::filesystem::path& log, const SensorNames& names);

} // namespace dazod8o
