// The grid's table: a view over the measurement model. It shows the model's
// cells and their alarm looks, tells the grid of new rows a few at a time
// and keeps the newest row in view while the user follows it.
#pragma once

#include "model/MeasurementModel.h"

#include <string>
#include <string_view>
#include <wx/grid.h>
#include <wx/timer.h>

namespace dazod8o {

class MeasurementTable : public wxGridTableBase, public MeasurementListener {
public:
    explicit MeasurementTable(MeasurementModel& model);
    ~MeasurementTable() override;

    MeasurementModel& Model() { return model_; }
    const MeasurementModel& Model() const { return model_; }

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
    // Sensor cells whose value lies outside the model's limits are shown in
    // red (above) or blue (below).
    wxGridCellAttr* GetAttr(int row, int col, wxGridCellAttr::wxAttrKind kind) override;

    void RowsAdded(std::size_t appended, std::int64_t placed) override;
    void RowsCleared(std::size_t rowsBefore) override;
    void RowsLoaded(std::size_t rowsBefore) override;
    void LimitsChanged() override;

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

    MeasurementModel& model_;
    wxGridCellAttr* aboveAttr_ = nullptr;
    wxGridCellAttr* belowAttr_ = nullptr;
    std::pair<int, int> lastColoured_{-1, -1};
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

// Cell text <-> bytes: each byte is one character, so nothing is converted
// or lost on the way to a file.
wxString CellText(std::string_view bytes);
std::string CellBytes(const wxString& text);

} // namespace dazod8o
