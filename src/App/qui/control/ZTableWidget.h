#pragma once

#include "orm/data/DataCore.h"
#include "qui/control/IZWidget.h"
#include "util/TableColumnConfig.h"

#include <QMetaType>
#include <QTableWidget>
#include <QVector>

class MetaClass;
class ZHeaderView;

// A table of records: one row per bound record, one column per configured
// field, optionally with a check box column in front whose header box checks
// or clears every row. The columns come from a field list, from the record
// class's field table or from a table description file
// (<appDir>/config/uiConfig/table/<class>.xml). Columns without a width share
// the free width of the viewport, at least 35 pixels each; the last one
// takes what is left.
// Edits of editable cells are written into the record's field.
class ZTableWidget : public QTableWidget, public IZWidget
{
    Q_OBJECT

public:
    static constexpr int MinColumnWidth = 35;
    static constexpr int CheckColumnWidth = 25;
    static constexpr int RowHeight = 38;

    explicit ZTableWidget(QWidget* parent = nullptr);

    // Comma lists of field names and titles; a column for each position both
    // lists have, unless the name there is empty.
    void setColumns(const QString& names, const QString& titles);
    // The columns of the table description of the class; with a check column
    // its header carries the check box.
    void setColumnsFromConfig(const MetaClass* meta, const QString& tableName, bool withCheckColumn);
    // Reads the description into the columns and does nothing else.
    void loadColumns(const QString& className, const QString& tableName);
    // Without configured columns, one per field of the class (paging members
    // left out); then the header labels and the selection behaviour.
    void setupHeader(const MetaClass* meta);
    // Spreads availableWidth over the columns; index and size are a section
    // the user resized (index -1: none).
    void layoutColumns(int index, int size);
    void relayoutColumns() { layoutColumns(-1, 0); }

    // Rebuilds the rows from the records.
    void refresh() override;
    // Drops the records (deleting those it owns), then refreshes.
    void reload();

    DataCore* recordAt(int row) const;
    // The record of the row clicked last; null without one.
    DataCore* currentRecord() const;
    // The row clicked last; -1 without one. (Not the view's current row.)
    int currentRow() const;
    // In row order, the records whose check box is not unchecked.
    QVector<DataCore*> checkedRecords() const;

    // row < 0: the header box and every row's box; else that row's box only.
    void setChecked(bool checked, int row = -1);
    void setHeaderChecked(bool checked);
    // The header box and the state new rows start with.
    void setDefaultChecked(bool checked);
    bool isHeaderChecked() const;

    using QTableView::setColumnHidden;
    // The first column whose header text equals the title (any case).
    void setColumnHidden(const QString& title, bool hidden);
    void setHeaderText(int column, const QString& text);

    const QVector<TableColumnConfig>& columns() const { return m_columns; }
    bool hasCheckColumn() const { return m_checkColumn; }
    int availableWidth() const { return m_availableWidth; }
    int availableHeight() const { return m_availableHeight; }

signals:
    void Table_ItemSelected(DataCore* pData, int rowIndex);
    void Table_ItemDoubleClicked(DataCore* pData);
    // A receiver that sets *widget puts that widget into the cell.
    void Table_ItemWidgetRender(DataCore* pDate, QString fieldName, QWidget** widget);
    void Table_Checkbox_ChangeAll(bool checked);

public slots:
    void HeaderView_Column_sectionResized(int logicalIndex, int oldSize, int newSize);
    void setAllCheckboxStatus(bool checked);
    void TableWidget_itemChanged(QTableWidgetItem* item);
    void TableWidget_itemClicked(QTableWidgetItem* item);
    void TableWidget_itemDoubleClicked(QTableWidgetItem* item);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The header box follows the rows: checked when every row is.
    void updateHeaderFromRows(QTableWidgetItem* item);
    int section(int column) const { return m_checkColumn ? column + 1 : column; }
    bool isRecordRow(int row) const { return row >= 0 && row < m_datas.size(); }

    QVector<TableColumnConfig> m_columns;
    int m_availableWidth = 0;
    int m_availableHeight = 0;
    QTableWidgetItem* m_clickedItem = nullptr;
    bool m_checkColumn = false;
    bool m_defaultChecked = true;
    ZHeaderView* m_header = nullptr;
    // Set while the table changes its own rows or widths, whose signals are
    // not the user's.
    bool m_refreshing = false;
    bool m_layingOut = false;
};

Q_DECLARE_METATYPE(DataCore*)
Q_DECLARE_METATYPE(QWidget**)
