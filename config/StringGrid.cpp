/*
 * Turns a QTableWidget into a read-only, single-selection string grid with fixed row and column
 * sizes. SetCells goes through CellItem, which maps grid rows to table rows and creates items on
 * first use. Cells only reads and never creates an item.
 */
#include "config/StringGrid.h"

#include <QHeaderView>
#include <QScrollBar>

namespace zelcfg {

TStringGrid::TStringGrid(QWidget* parent) : QTableWidget(parent) {
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void TStringGrid::SetColCount(int count) {
    setColumnCount(count);
    for (int c = 0; c < count; ++c)
        if (!horizontalHeaderItem(c)) setHorizontalHeaderItem(c, new QTableWidgetItem);
}

void TStringGrid::SetRowCount(int count) {
    // The count includes the header row, so 5 gives 4 table rows, and 1 or less leaves only the
    // header.
    setRowCount(count > 1 ? count - 1 : 0);
}

void TStringGrid::SetDefaultRowHeight(int height) {
    FDefaultRowHeight = height;
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(height);
    // The header gets the same height as the rows, so grid row 0 looks like the others.
    horizontalHeader()->setFixedHeight(height);
}

QTableWidgetItem* TStringGrid::CellItem(int col, int row) {
    // The bounds use RowCount, which counts the header, so SetCells drops out-of-range writes
    // without a sign.
    if (col < 0 || col >= columnCount() || row < 0 || row >= RowCount()) return nullptr;
    if (row == 0) {
        if (!horizontalHeaderItem(col)) setHorizontalHeaderItem(col, new QTableWidgetItem);
        return horizontalHeaderItem(col);
    }
    if (!item(row - 1, col)) {
        auto* cell = new QTableWidgetItem;
        // Only items created here get the fixed-column flags and background.
        if (col == 0) {
            // The fixed column: header colours, never selected.
            cell->setFlags(Qt::ItemIsEnabled);
            cell->setBackground(palette().button());
        }
        setItem(row - 1, col, cell);
    }
    return item(row - 1, col);
}

QString TStringGrid::Cells(int col, int row) const {
    // An unwritten cell has no item yet and reads as an empty string.
    const QTableWidgetItem* cell = row == 0 ? horizontalHeaderItem(col) : item(row - 1, col);
    return cell ? cell->text() : QString();
}

void TStringGrid::SetCells(int col, int row, const QString& text) {
    if (QTableWidgetItem* cell = CellItem(col, row)) cell->setText(text);
}

int TStringGrid::TopRow() const {
    // rowAt(0) is the table row at the top of the view; with table row 3 there, this gives grid
    // row 4, and an empty table gives 0.
    return rowAt(0) + 1;
}

void TStringGrid::SetTopRow(int row) {
    // With ScrollPerItem the scroll bar counts rows, so setting row - 1 brings grid row `row` to
    // the top. Row 0 and rows past the end are ignored.
    if (row >= 1 && row < RowCount()) verticalScrollBar()->setValue(row - 1);
}

} // namespace zelcfg
