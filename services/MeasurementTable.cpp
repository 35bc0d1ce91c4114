/*
 * Backs the grid with a store of cell bytes and keeps the chart index and the grid's own row count
 * in step with it. A reading enters through Place(), which fills row measurementCount; if that row
 * had to be appended, the grid hears of it later, when a one-shot timer runs CatchUp(). Operations
 * that change the rows in bulk call AnnounceRows() first, because their messages to the grid are
 * only right if its count matches the store. They change the store next and notify the grid last.
 */
#include "services/MeasurementTable.h"

#include "readings/Reading.h"
#include "services/ControlRegistry.h"
#include "store/MeasurementFile.h"

#include <algorithm>

int measurementCount = 0;

namespace dazod8o {

std::size_t measurementRowCapacity = kMaxMeasurementRows;

namespace {

// How late a new row may reach the grid: quick to the eye, and each telling
// (a relayout and a repaint of the grid) serves several readings of a fast
// stream.
constexpr int kCatchUpMs = 200;

} // namespace

wxString CellText(std::string_view bytes) {
    // ISO 8859-1 gives each byte the code point of the same value: 0xB0 becomes U+00B0, and
    // CellBytes() turns it back into 0xB0.
    return wxString(bytes.data(), wxConvISO8859_1, bytes.size());
}

std::string CellBytes(const wxString& text) {
    const wxCharBuffer bytes = text.mb_str(wxConvISO8859_1);
    return std::string(bytes.data(), bytes.length());
}

MeasurementTable::MeasurementTable(int rows) {
    store_.AppendRows(static_cast<std::size_t>(rows));
}

MeasurementTable::~MeasurementTable() {
    // Cell attributes are reference counted and cannot be deleted directly; this gives up the
    // table's own reference, while one held by the grid stays valid.
    if (aboveAttr_)
        aboveAttr_->DecRef();
    if (belowAttr_)
        belowAttr_->DecRef();
}

int MeasurementTable::GetNumberRows() {
    return static_cast<int>(store_.RowCount());
}

int MeasurementTable::GetNumberCols() {
    return MeasurementStore::kColumns;
}

wxString MeasurementTable::GetValue(int row, int col) {
    return CellText(CellBytes(row, col));
}

std::string MeasurementTable::CellBytes(int row, int col) const {
    // Cast to std::size_t, a row of -1 would turn into a huge index.
    if (row < 0)
        return {};
    return store_.Cell(static_cast<std::size_t>(row), col);
}

void MeasurementTable::SetValue(int row, int col, const wxString& value) {
    if (row < 0)
        return;
    // The qualifier is needed: inside the class the member CellBytes(row, col) hides the free
    // function.
    store_.SetCell(static_cast<std::size_t>(row), col, dazod8o::CellBytes(value));
    chartFeed_.RowWritten(static_cast<std::size_t>(row));
}

bool MeasurementTable::IsEmptyCell(int row, int col) {
    return CellBytes(row, col).empty();
}

void MeasurementTable::SetRowCells(int row,
                                   const std::array<std::string, MeasurementStore::kColumns>& cells,
                                   const std::array<bool, MeasurementStore::kColumns>& present) {
    if (row < 0)
        return;
    // Unlike SetValue(), this does not tell the chart feed, which gets readings through
    // ChartConsumer().
    store_.SetCells(static_cast<std::size_t>(row), cells, present);
    // The grid repaints only what it is told about; a row it has not been
    // told of yet is painted when it is.
    if (wxGrid* view = GetView(); view && row < view->GetNumberRows())
        view->RefreshBlock(row, 0, row, MeasurementStore::kColumns - 1);
}

CsvFileWriter::FirstValueOf MeasurementTable::FirstValues() const {
    // The function captures the table itself, so it must not be called once the table is gone; it
    // reads the index as it stands at each call.
    return [this](std::size_t row, int sensor, float& value) {
        return Chart().FirstOfRow(sensor, row, value);
    };
}

void MeasurementTable::ShowAlarmLimits(const AlarmSettings* limits) {
    // Only the pointer is kept, so the settings must live as long as they are shown here.
    limits_ = limits;
    ForgetCellColours();
    // Both attributes are made at the first use and then kept, even when the limits are switched
    // off again.
    if (limits_ && !aboveAttr_) {
        aboveAttr_ = new wxGridCellAttr;
        aboveAttr_->SetTextColour(wxColour(210, 0, 0));
        belowAttr_ = new wxGridCellAttr;
        belowAttr_->SetTextColour(wxColour(0, 0, 220));
    }
}

void MeasurementTable::ForgetCellColours() {
    // The grid keeps the looks of the last cell given a colour; they must not
    // outlive a change of limits or of the cell.
    if (wxGrid* view = GetView(); view && lastColoured_.first >= 0)
        view->RefreshAttr(lastColoured_.first, lastColoured_.second);
    lastColoured_ = {-1, -1};
}

wxGridCellAttr* MeasurementTable::GetAttr(int row, int col, wxGridCellAttr::wxAttrKind kind) {
    // Columns 0 and 1 hold no sensor, so column 5 is sensor 3. The value compared is the one in
    // the chart index, not the cell's text; a row without an indexed value keeps its normal look.
    const int sensor = col - 2;
    if (limits_ && sensor >= 0 && sensor < kSensors && row >= 0 && row < measurementCount &&
        limits_->sensors[sensor].On()) {
        float value = 0;
        if (Chart().FirstOfRow(sensor, static_cast<std::size_t>(row), value)) {
            const LimitSide side = SideOf(limits_->sensors[sensor], value);
            if (side != LimitSide::Inside) {
                wxGridCellAttr* attr = side == LimitSide::High ? aboveAttr_ : belowAttr_;
                // The grid calls DecRef() on what it gets, so without this the table's own
                // reference would be used up by painting.
                attr->IncRef();
                lastColoured_ = {row, col};
                return attr;
            }
        }
    }
    return wxGridTableBase::GetAttr(row, col, kind);
}

std::int64_t MeasurementTable::Place(const Reading& reading) {
    wxGrid* view = GetView();
    // Has to be settled before the new row counts, while measurementCount - 1 is still the
    // previous newest row. A scroll still pending counts as following: the view lags then, the
    // user has not moved it.
    const bool follow = Following() || !view || NewestRowInView(*view, measurementCount - 1);
    // With 20 rows all in use, row 20 is appended and takes the reading. A reading without any
    // cells may add the row too, but it returns -1 and leaves the row for the next one.
    if (measurementCount >= GetNumberRows()) {
        store_.AppendRows(1);
        ++unannounced_;
        CatchUpSoon();
    }
    if (!reading.AnyPresent())
        return -1;
    const int row = measurementCount;
    if (lastColoured_.first == row)
        ForgetCellColours();
    SetRowCells(row, reading.cells, reading.present);
    receipts_.Set(static_cast<std::size_t>(row), reading.received);
    ++measurementCount;
    if (follow)
        FollowNewestRow();
    return row;
}

void MeasurementTable::ClearRows() {
    AnnounceRows();
    Clear();
    // Clear() emptied the cells but kept the rows. With 50 in use, 50 - 19 = 31 are deleted; with
    // 19 or fewer, none. measurementCount may drop to 0 only after this, as the sum needs it.
    if (measurementCount >= 20)
        DeleteRows(0, static_cast<std::size_t>(measurementCount - 19)); // the grid is told
    measurementCount = 0;
    if (wxGrid* view = GetView())
        view->Refresh(); // the emptied cells
}

void MeasurementTable::LoadRows(MeasurementStore&& rows, int count) {
    // An index without rows makes the other overload read the rows again.
    ChartIndex none;
    LoadRows(std::move(rows), count, std::move(none));
}

void MeasurementTable::LoadRows(MeasurementStore&& rows, int count, ChartIndex&& index) {
    AnnounceRows();
    // Taken before the store is replaced: the grid must be told to drop as many rows as it knew,
    // then to add the new ones.
    const int before = GetNumberRows();
    ForgetCellColours();
    store_ = std::move(rows);
    // The old times belong to the old rows; times for the loaded rows can only be set after this
    // call.
    receipts_.Clear();
    Notify(wxGRIDTABLE_NOTIFY_ROWS_DELETED, 0, before);
    Notify(wxGRIDTABLE_NOTIFY_ROWS_APPENDED, GetNumberRows());
    // An index read as the rows loaded covers them; without one the rows are
    // read again.
    if (index.RowCount() > 0)
        chartFeed_.Adopt(std::move(index));
    else
        chartFeed_.Reread();
    // `count` is taken as given and must not exceed the loaded rows, since Place() appends one row
    // at most.
    measurementCount = count;
    if (wxGrid* view = GetView())
        view->ForceRefresh();
}

void MeasurementTable::FollowNewestRow() {
    followPending_ = true;
    CatchUpSoon();
}

void MeasurementTable::CatchUpSoon() {
    // A running timer is left alone. Restarted by readings 50 ms apart, it would never fire; this
    // way one catch-up serves about four of them.
    if (!catchUp_.IsRunning())
        catchUp_.StartOnce(kCatchUpMs);
}

void MeasurementTable::GridCatchUp::Notify() {
    table_.CatchUp(false);
}

void MeasurementTable::CatchUp(bool evenHidden) {
    wxGrid* view = GetView();
    // The row count and the pending scroll stay noted, so a later call makes up for both.
    if (view && !evenHidden && !view->IsShownOnScreen())
        return; // told when it shows
    // Comes before the scroll, because the grid cannot show a row it does not know.
    AnnounceRows();
    if (!followPending_)
        return;
    followPending_ = false;
    if (view && measurementCount > 0)
        ScrollRowIntoView(*view, measurementCount - 1);
}

void MeasurementTable::AnnounceRows() {
    if (unannounced_ == 0)
        return;
    const auto count = static_cast<int>(unannounced_);
    // Reset before the grid is told, so a nested call finds nothing left to announce twice.
    unannounced_ = 0;
    Notify(wxGRIDTABLE_NOTIFY_ROWS_APPENDED, count);
}

void MeasurementTable::Clear() {
    AnnounceRows();
    ForgetCellColours();
    // The rows and measurementCount stay as they are; ClearRows() deals with those.
    store_.ClearCells();
    receipts_.Clear();
    chartFeed_.Reread();
}

void MeasurementTable::Notify(int message, int first, int count) {
    if (wxGrid* view = GetView()) {
        wxGridTableMessage msg(this, message, first, count);
        view->ProcessTableMessage(msg);
    }
}

bool MeasurementTable::InsertRows(size_t pos, size_t count) {
    AnnounceRows();
    store_.InsertRows(pos, count);
    chartFeed_.Reread();
    Notify(wxGRIDTABLE_NOTIFY_ROWS_INSERTED, static_cast<int>(pos), static_cast<int>(count));
    return true;
}

bool MeasurementTable::AppendRows(size_t count) {
    AnnounceRows();
    // The new rows are empty and come last, so no indexed row moves and the chart need not reread.
    store_.AppendRows(count);
    Notify(wxGRIDTABLE_NOTIFY_ROWS_APPENDED, static_cast<int>(count));
    return true;
}

bool MeasurementTable::DeleteRows(size_t pos, size_t count) {
    AnnounceRows();
    if (pos >= store_.RowCount())
        return false;
    // With 10 rows, 5 to delete from row 8 become 2. Comparing with the difference avoids an
    // overflow in pos + count.
    if (count > store_.RowCount() - pos)
        count = store_.RowCount() - pos;
    store_.DeleteRows(pos, count);
    chartFeed_.Reread();
    Notify(wxGRIDTABLE_NOTIFY_ROWS_DELETED, static_cast<int>(pos), static_cast<int>(count));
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
    // The grid answers -1 when no column is fully visible; column 0 stands in then.
    const int col = std::max(view.GetFirstFullyVisibleColumn(), 0);
    return view.IsVisible(newest, col, false);
}

void ScrollRowIntoView(wxGrid& view, int row) {
    // Keep the columns where the user put them; only the rows follow.
    const int col = std::max(view.GetFirstFullyVisibleColumn(), 0);
    view.MakeCellVisible(row, col);
}

MeasurementTable* TheMeasurementTable() {
    // Also null when the grid holds a table of another class.
    return grid ? dynamic_cast<MeasurementTable*>(grid->GetTable()) : nullptr;
}

} // namespace dazod8o
