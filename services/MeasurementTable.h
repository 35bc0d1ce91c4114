// The measurement table: the grid's own table and the only store of
// measurements, with the count of rows in use.
#pragma once

#include "alarms/AlarmSettings.h"
#include "pipeline/ChartFeed.h"
#include "pipeline/ReadingConsumer.h"
#include "store/CsvFile.h"
#include "store/MeasurementStore.h"
#include "store/ReceiptTimes.h"

#include <wx/grid.h>
#include <wx/timer.h>

// Rows 0 .. measurementCount - 1 hold the measurements; the next one goes to
// row measurementCount.
extern int measurementCount;
namespace dazod8o {

// The most rows in use that a file may bring; tests lower it.
extern std::size_t measurementRowCapacity;

// Places each reading in the next row (the table's rules: a row appended when
// the next one is missing, only delimited cells written) and keeps the
// chart's index of its rows.
class MeasurementTable : public wxGridTableBase, public ReadingTable {
public:
    explicit MeasurementTable(int rows);
    ~MeasurementTable() override;

    int GetNumberRows() override;
    int GetNumberCols() override;
    wxString GetValue(int row, int col) override;
    void SetValue(int row, int col, const wxString& value) override;
    bool IsEmptyCell(int row, int col) override;
    void Clear() override;
    bool InsertRows(size_t pos, size_t count) override;
    bool AppendRows(size_t count) override;
    bool DeleteRows(size_t pos, size_t count) override;
    wxString GetColLabelValue(int col) override;
    void SetColLabelValue(int col, const wxString& label) override;

    // Cell bytes as they came from the device or a file.
    std::string CellBytes(int row, int col) const;
    void SetRowCells(int row, const std::array<std::string, MeasurementStore::kColumns>& cells,
                     const std::array<bool, MeasurementStore::kColumns>& present);
    const MeasurementStore& Store() const { return store_; }
    // When each row arrived at the PC, where known (live readings, and files
    // with their times beside them).
    ReceiptTimes& Receipts() { return receipts_; }
    const ReceiptTimes& Receipts() const { return receipts_; }
    const ChartIndex& Chart() const { return chartFeed_.Index(); }
    // Each sensor's first value of a row, as the index keeps it.
    CsvFileWriter::FirstValueOf FirstValues() const;
    // The consumer that keeps Chart() in step: the pipeline hands it readings.
    ChartFeed& ChartConsumer() { return chartFeed_; }

    // Sensor cells whose value lies outside the limits are shown in red
    // (above) or blue (below); null shows every cell as before.
    void ShowAlarmLimits(const AlarmSettings* limits);
    const AlarmSettings* AlarmLimits() const { return limits_; }
    wxGridCellAttr* GetAttr(int row, int col, wxGridCellAttr::wxAttrKind kind) override;

    std::int64_t Place(const Reading& reading) override;
    void ClearRows() override;
    void LoadRows(MeasurementStore&& rows, int count) override;
    void LoadRows(MeasurementStore&& rows, int count, ChartIndex&& index) override;
    const MeasurementStore& Rows() const override { return store_; }

    // Scrolls the newest row in use into view a moment later, so rows that
    // come in a burst cost one scroll, not one each.
    void FollowNewestRow();
    bool Following() const { return followPending_; }
    // Tells the grid now of the rows readings have added.
    void AnnounceRows();
    // The grid told of new rows and scrolled to the newest when it follows
    // them; while it is hidden only with `evenHidden`, as it is about to
    // show: a hidden grid that grows makes the window lay itself out and
    // repaint the page that is shown.
    void CatchUp(bool evenHidden);

private:
    // Rows readings add are told to the grid a few at a time: each telling
    // resizes the grid's scrolled area, which costs the same for one row as
    // for many.
    class GridCatchUp : public wxTimer {
    public:
        explicit GridCatchUp(MeasurementTable& table) : table_(table) {}
        void Notify() override;

    private:
        MeasurementTable& table_;
    };

    void ForgetCellColours();
    void Notify(int message, int first, int count = 0);
    void CatchUpSoon();

    MeasurementStore store_;
    ReceiptTimes receipts_;
    const AlarmSettings* limits_ = nullptr;
    wxGridCellAttr* aboveAttr_ = nullptr;
    wxGridCellAttr* belowAttr_ = nullptr;
    std::pair<int, int> lastColoured_{-1, -1};
    ChartFeed chartFeed_{*this};
    bool followPending_ = false;
    std::size_t unannounced_ = 0; // rows the grid has not been told of yet
    GridCatchUp catchUp_{*this};
    wxString labels_[MeasurementStore::kColumns];
};

// Whether the newest row in use (-1: none) shows, even in part: while it
// does, new rows are scrolled into view; once the user has scrolled away
// from it, the view stays where they put it.
bool NewestRowInView(wxGrid& view, int newest);
void ScrollRowIntoView(wxGrid& view, int row);

// The table behind the registered grid, or null while there is no window.
MeasurementTable* TheMeasurementTable();

// Cell text <-> bytes: each byte is one character, so nothing is converted
// or lost on the way to a file.
wxString CellText(std::string_view bytes);
std::string CellBytes(const wxString& text);

} // namespace dazod8o
