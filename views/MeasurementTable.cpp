#include "views/MeasurementTable.h"

#include <algorithm>

namespace dazod8o {

namespace {

// How late a new row may reach the grid: quick to the eye, and each telling
// (a relayout and a repaint of the grid) serves several readings of a fast
// stream.
constexpr int kCatchUpMs = 200;

} // namespace

wxString CellText(std::string_view bytes) {
    return wxString(bytes.data(), wxConvISO8859_1, bytes.size());
}

std::string CellBytes(const wxString& text) {
    const wxCharBuffer bytes = text.mb_str(wxConvISO8859_1);
    return std::string(bytes.data(), bytes.length());
}

MeasurementTable::MeasurementTable(MeasurementModel& model) : model_(model) {
    aboveAttr_ = new wxGridCellAttr;
    aboveAttr_->SetTextColour(wxColour(210, 0, 0));
    belowAttr_ = new wxGridCellAttr;
    belowAttr_->SetTextColour(wxColour(0, 0, 220));
    model_.AddListener(*this);
}

MeasurementTable::~MeasurementTable() {
    model_.RemoveListener(*this);
    aboveAttr_->DecRef();
    belowAttr_->DecRef();
}

int MeasurementTable::GetNumberRows() {
    return static_cast<int>(model_.RowCount());
}

int MeasurementTable::GetNumberCols() {
    return MeasurementStore::kColumns;
}

wxString MeasurementTable::GetValue(int row, int col) {
    return CellText(model_.CellBytes(row, col));
}

void MeasurementTable::SetValue(int row, int col, const wxString& value) {
    model_.SetCell(row, col, dazod8o::CellBytes(value));
}

bool MeasurementTable::IsEmptyCell(int row, int col) {
    return model_.CellBytes(row, col).empty();
}

void MeasurementTable::ForgetCellColours() {
    // The grid keeps the looks of the last cell given a colour; they must not
    // outlive a change of limits or of the cell.
    if (wxGrid* view = GetView(); view && lastColoured_.first >= 0)
        view->RefreshAttr(lastColoured_.first, lastColoured_.second);
    lastColoured_ = {-1, -1};
}

wxGridCellAttr* MeasurementTable::GetAttr(int row, int col, wxGridCellAttr::wxAttrKind kind) {
    const CellLook look = model_.LookOf(row, col);
    if (look != CellLook::Normal) {
        wxGridCellAttr* attr = look == CellLook::Above ? aboveAttr_ : belowAttr_;
        attr->IncRef();
        lastColoured_ = {row, col};
        return attr;
    }
    return wxGridTableBase::GetAttr(row, col, kind);
}

void MeasurementTable::RowsAdded(std::size_t appended, std::int64_t placed) {
    wxGrid* view = GetView();
    if (appended > 0) {
        unannounced_ += appended;
        CatchUpSoon();
    }
    if (placed < 0)
        return;
    const int row = static_cast<int>(placed);
    // Whether the row before it, the newest until now, showed.
    const bool follow = Following() || !view || NewestRowInView(*view, row - 1);
    if (lastColoured_.first == row)
        ForgetCellColours();
    // The grid repaints only what it is told about; a row it has not been
    // told of yet is painted when it is.
    if (view && row < view->GetNumberRows())
        view->RefreshBlock(row, 0, row, MeasurementStore::kColumns - 1);
    if (follow)
        FollowNewestRow();
}

void MeasurementTable::RowsCleared(std::size_t rowsBefore) {
    AnnounceRows();
    ForgetCellColours();
    if (rowsBefore > model_.RowCount())
        Notify(wxGRIDTABLE_NOTIFY_ROWS_DELETED, 0,
               static_cast<int>(rowsBefore - model_.RowCount()));
    if (wxGrid* view = GetView())
        view->Refresh(); // the emptied cells
}

void MeasurementTable::RowsLoaded(std::size_t rowsBefore) {
    AnnounceRows();
    ForgetCellColours();
    Notify(wxGRIDTABLE_NOTIFY_ROWS_DELETED, 0, static_cast<int>(rowsBefore));
    Notify(wxGRIDTABLE_NOTIFY_ROWS_APPENDED, GetNumberRows());
    if (wxGrid* view = GetView())
        view->ForceRefresh();
}

void MeasurementTable::LimitsChanged() {
    ForgetCellColours();
    if (wxGrid* view = GetView())
        view->ForceRefresh();
}

void MeasurementTable::FollowNewestRow() {
    followPending_ = true;
    CatchUpSoon();
}

void MeasurementTable::CatchUpSoon() {
    if (!catchUp_.IsRunning())
        catchUp_.StartOnce(kCatchUpMs);
}

void MeasurementTable::GridCatchUp::Notify() {
    table_.CatchUp(false);
}

void MeasurementTable::CatchUp(bool evenHidden) {
    wxGrid* view = GetView();
    if (view && !evenHidden && !view->IsShownOnScreen())
        return; // told when it shows
    AnnounceRows();
    if (!followPending_)
        return;
    followPending_ = false;
    if (view && model_.RowsInUse() > 0)
        ScrollRowIntoView(*view, model_.RowsInUse() - 1);
}

void MeasurementTable::AnnounceRows() {
    if (unannounced_ == 0)
        return;
    const auto count = static_cast<int>(unannounced_);
    unannounced_ = 0;
    Notify(wxGRIDTABLE_NOTIFY_ROWS_APPENDED, count);
}

void MeasurementTable::Clear() {
    AnnounceRows();
    ForgetCellColours();
    model_.ClearCells();
}

void MeasurementTable::Notify(int message, int first, int count) {
    if (wxGrid* view = GetView()) {
        wxGridTableMessage msg(this, message, first, count);
        view->ProcessTableMessage(msg);
    }
}

bool MeasurementTable::InsertRows(size_t pos, size_t count) {
    AnnounceRows();
    model_.InsertBlankRows(pos, count);
    Notify(wxGRIDTABLE_NOTIFY_ROWS_INSERTED, static_cast<int>(pos), static_cast<int>(count));
    return true;
}

bool MeasurementTable::AppendRows(size_t count) {
    AnnounceRows();
    model_.AppendBlankRows(count);
    Notify(wxGRIDTABLE_NOTIFY_ROWS_APPENDED, static_cast<int>(count));
    return true;
}

bool MeasurementTable::DeleteRows(size_t pos, size_t count) {
    AnnounceRows();
    const std::size_t before = model_.RowCount();
    if (!model_.DeleteRows(pos, count))
        return false;
    Notify(wxGRIDTABLE_NOTIFY_ROWS_DELETED, static_cast<int>(pos),
           static_cast<int>(before - model_.RowCount()));
    return true;
}

wxString MeasurementTable::GetColLabelValue(int col) {
    return col >= 0 && col < MeasurementStore::kColumns ? labels_[col] : wxString();
}

void MeasurementTable::SetColLabelValue(int col, const wxString& label) {
    if (col >= 0 && col < MeasurementStore::kColumns)
        labels_[col] = label;
}

bool NewestRowInView(wxGrid& view, int newest) {
    // Rows the grid has not been told of yet lie just below its last one.
    newest = std::min(newest, view.GetNumberRows() - 1);
    if (newest < 0)
        return true;
    const int col = std::max(view.GetFirstFullyVisibleColumn(), 0);
    return view.IsVisible(newest, col, false);
}

void ScrollRowIntoView(wxGrid& view, int row) {
    // Keep the columns where the user put them; only the rows follow.
    const int col = std::max(view.GetFirstFullyVisibleColumn(), 0);
    view.MakeCellVisible(row, col);
}

} // namespace dazod8o
