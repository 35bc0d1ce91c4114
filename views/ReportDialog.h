// "Raport PDF": the period, the sensors, the title and who checks the report.
// The period is checked against the rows before the dialog closes, so a
// period without readings is said here and not after the file was chosen.
#pragma once

#include "chart/ChartPlan.h"
#include "readings/Reading.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <wx/dialog.h>

class wxCheckBox;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

namespace dazod8o {

class MeasurementModel;

enum class ReportPeriod { Table, Chart, LastDay, Between };

// What the user chose; the frame keeps it for the next report.
struct ReportChoices {
    ReportPeriod period = ReportPeriod::Table;
    std::string from, to;         // "2027-01-02 08:00", for Between
    std::uint32_t sensors = 0xFF; // bit n: sensor n + 1
    std::string title = "Raport temperatur";
    std::string checkedBy;
};

// The rows the chosen period covers, both included: those in use of the
// table; the chart's `shown`; those received from `nowLocalMs` less a day on;
// those received between the two times. False, with the reason in Polish,
// when the period holds no row or its times do not read.
bool RowsOfChoice(const ReportChoices& choices, const MeasurementModel& model,
                  const ChartShown& shown, std::int64_t nowLocalMs, std::size_t& firstRow,
                  std::size_t& lastRow, std::string& problem);
// The period the choice asks for, UTC ms, for saying how much of it the rows
// cover: false for the table's or the chart's rows, which ask for no time.
bool AskedPeriodOfChoice(const ReportChoices& choices, std::int64_t nowLocalMs,
                         std::int64_t& fromMs, std::int64_t& toMs);
// Local civil milliseconds as the date fields show them: "2027-01-02 08:00".
std::string LocalMinuteText(std::int64_t localMs);
// Now, in the local civil milliseconds the period is found by.
std::int64_t ReportNowLocalMs();

class ReportDialog : public wxDialog {
public:
    ReportDialog(wxWindow* parent, const ReportChoices& choices, const MeasurementModel& model,
                 const ChartShown& shown, std::int64_t nowLocalMs);

    // Reads the fields and finds the period's rows; false, with the reason
    // shown in the dialog, when there is none or a time does not read.
    bool Accept();
    const ReportChoices& Choices() const { return choices_; }
    std::size_t FirstRow() const { return firstRow_; }
    std::size_t LastRow() const { return lastRow_; }
    wxString Problem() const;

    // The fields, for tests.
    wxRadioButton* PeriodButton(ReportPeriod period) const {
        return periods_[static_cast<int>(period)];
    }
    wxTextCtrl* From() const { return from_; }
    wxTextCtrl* To() const { return to_; }
    wxCheckBox* Sensor(int sensor) const { return sensors_[sensor]; }
    wxTextCtrl* Title() const { return title_; }
    wxTextCtrl* CheckedBy() const { return checkedBy_; }

private:
    void ShowTimesEnabled();

    const MeasurementModel& model_;
    ChartShown shown_;
    std::int64_t nowLocalMs_;
    ReportChoices choices_;
    std::size_t firstRow_ = 0, lastRow_ = 0;
    std::array<wxRadioButton*, 4> periods_{};
    std::array<wxCheckBox*, kSensors> sensors_{};
    wxTextCtrl *from_ = nullptr, *to_ = nullptr, *title_ = nullptr, *checkedBy_ = nullptr;
    wxStaticText* problem_ = nullptr;
};

} // namespace dazod8o
