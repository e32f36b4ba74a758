// A string grid addressed as Cells(column, row), row 0 being the fixed header row and column 0 the
// fixed column. Row 0 is the table's horizontal header, so it stays in view while the grid scrolls;
// grid row r >= 1 is table row r - 1.
#pragma once

#include <QTableWidget>

namespace zelcfg {

class TStringGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit TStringGrid(QWidget* parent = nullptr);

    int ColCount() const { return columnCount(); }
    void SetColCount(int count);
    // Header row included.
    int RowCount() const { return rowCount() + 1; }
    void SetRowCount(int count);
    int DefaultRowHeight() const { return FDefaultRowHeight; }
    void SetDefaultRowHeight(int height);
    void SetColWidth(int col, int width) { setColumnWidth(col, width); }

    QString Cells(int col, int row) const;
    void SetCells(int col, int row, const QString& text);

    // The first non-fixed row in view.
    int TopRow() const;
    void SetTopRow(int row);

private:
    QTableWidgetItem* CellItem(int col, int row);
    int FDefaultRowHeight = 24;
};

} // namespace zelcfg
