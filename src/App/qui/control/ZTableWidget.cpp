/*
 * Shows the bound records in m_datas as rows, with the columns described by m_columns and an
 * optional check box column in front. Set up the columns first, then call refresh(), which
 * rebuilds the rows and on its first run connects the click, edit and resize handlers. Edits go
 * back into the record through TableWidget_itemChanged(). Two flags tell the program's own changes
 * from the user's: m_refreshing mutes the change handlers while rows are built, and m_layingOut
 * mutes the width handler while columns are sized. Rows match m_datas by position, so the two must
 * keep the same order.
 */
#include "qui/control/ZTableWidget.h"

#include "qui/control/ZHeaderView.h"
#include "util/AppHelper.h"

#include <QHeaderView>
#include <QResizeEvent>
#include <QSignalBlocker>

#include <algorithm>

namespace {

// Sets a flag for the lifetime of the object.
class FlagScope
{
public:
    // The destructor restores the old value rather than false, so an inner scope on the same flag
    // does not end the outer one early.
    explicit FlagScope(bool& flag) : m_flag(flag), m_old(flag) { m_flag = true; }
    ~FlagScope() { m_flag = m_old; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_flag;
    bool m_old;
};

Qt::CheckState checkState(bool checked)
{
    return checked ? Qt::Checked : Qt::Unchecked;
}

} // namespace

ZTableWidget::ZTableWidget(QWidget* parent) : QTableWidget(parent)
{
    // Registered so that signals carrying these types can also go through queued connections.
    qRegisterMetaType<DataCore*>("DataCore*");
    qRegisterMetaType<QWidget**>("QWidget**");
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void ZTableWidget::setColumns(const QString& names, const QString& titles)
{
    m_columns.clear();
    const QStringList nameList = names.split(QLatin1Char(','));
    const QStringList titleList = titles.split(QLatin1Char(','));
    const int count = qMin(nameList.size(), titleList.size());
    for (int i = 0; i < count; ++i) {
        // An empty name drops its title too: "a,,c" with "A,B,C" leaves a titled A and c titled C.
        if (nameList.at(i).isEmpty())
            continue;
        TableColumnConfig column;
        column.fieldName = nameList.at(i);
        column.fieldDisplayName = titleList.at(i);
        m_columns.append(column);
    }
    setupHeader(nullptr);
}

void ZTableWidget::setColumnsFromConfig(const MetaClass* meta, const QString& tableName, bool withCheckColumn)
{
    m_columns.clear();
    AppHelper::loadDataConfig(meta ? meta->className() : QString(), tableName, &m_columns);
    if (withCheckColumn) {
        m_checkColumn = true;
        // Built once, so a repeated call does not connect the slots twice. Call this before the
        // first refresh(), which connects the resize handler to whatever header is in place then.
        if (!m_header) {
            m_header = new ZHeaderView(Qt::Horizontal, this, 0, true);
            setHorizontalHeader(m_header);
            connect(m_header, &ZHeaderView::checkStausChange, this, &ZTableWidget::setAllCheckboxStatus);
            connect(this, &QTableWidget::itemChanged, this, &ZTableWidget::updateHeaderFromRows,
                    Qt::DirectConnection);
        }
    }
    setupHeader(meta);
}

void ZTableWidget::loadColumns(const QString& className, const QString& tableName)
{
    AppHelper::loadDataConfig(className, tableName, &m_columns);
}

void ZTableWidget::setupHeader(const MetaClass* meta)
{
    // With no columns configured, the fields of the class, apart from the paging ones, become the
    // columns and are titled by their field names.
    if (m_columns.isEmpty() && meta) {
        for (const Meta_Field* field : meta->fields()) {
            if (AppHelper::isPagingKey(field->name()))
                continue;
            TableColumnConfig column;
            column.fieldName = field->name();
            m_columns.append(column);
        }
    }
    if (m_columns.isEmpty())
        return;

    setColumnCount(section(m_columns.size()));
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // The style's floor (about a text line) would widen the narrow columns of the layout.
    horizontalHeader()->setMinimumSectionSize(m_checkColumn ? CheckColumnWidth : MinColumnWidth);
    QStringList labels;
    if (m_checkColumn)
        labels << QString();
    for (const TableColumnConfig& column : m_columns)
        labels << (column.fieldDisplayName.isEmpty() ? column.fieldName : column.fieldDisplayName);
    setHorizontalHeaderLabels(labels);

    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked);
    setAlternatingRowColors(true);
    horizontalHeader()->setMinimumHeight(RowHeight);
}

void ZTableWidget::refresh()
{
    {
        const FlagScope refreshing(m_refreshing);
        setUpdatesEnabled(false);
        // Removing the rows deletes their items, so the pointer is dropped first; otherwise
        // currentRow() would follow a dead one.
        m_clickedItem = nullptr;
        // Rows start anew, cell widgets included.
        setRowCount(0);
        setRowCount(m_datas.size());
        for (int row = 0; row < m_datas.size(); ++row) {
            setRowHeight(row, RowHeight);
            if (m_checkColumn) {
                auto* box = new QTableWidgetItem();
                box->setCheckState(checkState(m_defaultChecked));
                setItem(row, 0, box);
            }
            // A null record keeps its row, empty but for the check box, so that row numbers go on
            // matching m_datas.
            DataCore* record = m_datas.at(row);
            if (!record)
                continue;
            for (int column = 0; column < m_columns.size(); ++column) {
                const TableColumnConfig& config = m_columns.at(column);
                const QVariant value = record->getValue(config.fieldName);
                QWidget* widget = nullptr;
                // Listeners may supply a widget through the last argument. It points to a local
                // variable that is read right after the emit, so they must be connected directly,
                // not queued.
                emit Table_ItemWidgetRender(record, config.fieldName, &widget);
                if (widget) {
                    // A cell with a widget gets no item, so the item signals do not fire for it
                    // and its edits do not pass through TableWidget_itemChanged().
                    setCellWidget(row, section(column), widget);
                    continue;
                }
                auto* cell = new QTableWidgetItem(value.toString());
                cell->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
                if (!config.edited)
                    cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
                setItem(row, section(column), cell);
            }
        }

        // Connected on the first refresh only, or each handler would run several times per event.
        // The edit handler is joined only if some column is editable by now, so load the column
        // settings beforehand.
        if (!isSetUp()) {
            const bool editable = std::any_of(m_columns.cbegin(), m_columns.cend(),
                                              [](const TableColumnConfig& c) { return c.edited; });
            if (editable)
                connect(this, &QTableWidget::itemChanged, this, &ZTableWidget::TableWidget_itemChanged);
            connect(this, &QTableWidget::itemClicked, this, &ZTableWidget::TableWidget_itemClicked);
            connect(this, &QTableWidget::itemDoubleClicked, this,
                    &ZTableWidget::TableWidget_itemDoubleClicked);
            connect(horizontalHeader(), &QHeaderView::sectionResized, this,
                    &ZTableWidget::HeaderView_Column_sectionResized);
            setSetUp(true);
        }
        setUpdatesEnabled(true);
    }
    // Runs after the scope above has released m_refreshing, because updateHeaderFromRows() returns
    // while it is set. With no rows item(0, 0) is null and the header keeps its state.
    if (m_checkColumn)
        updateHeaderFromRows(item(0, 0));
}

void ZTableWidget::reload()
{
    clearData();
    refresh();
}

DataCore* ZTableWidget::recordAt(int row) const
{
    return isRecordRow(row) ? m_datas.at(row) : nullptr;
}

DataCore* ZTableWidget::currentRecord() const
{
    return m_clickedItem ? recordAt(m_clickedItem->row()) : nullptr;
}

int ZTableWidget::currentRow() const
{
    // Goes by the last clicked item, not by the cell the keyboard has moved to, and is -1 after a
    // refresh() until the next click.
    return m_clickedItem ? m_clickedItem->row() : -1;
}

QVector<DataCore*> ZTableWidget::checkedRecords() const
{
    QVector<DataCore*> checked;
    for (int row = 0; row < rowCount() && isRecordRow(row); ++row) {
        const QTableWidgetItem* box = item(row, 0);
        // Without a check column, column 0 holds plain cells, which read as unchecked, so the list
        // stays empty.
        if (box && box->checkState() != Qt::Unchecked)
            checked.append(m_datas.at(row));
    }
    return checked;
}

void ZTableWidget::setChecked(bool checked, int row)
{
    // Only the check column has boxes; data cells never get one.
    if (!m_checkColumn)
        return;
    if (row < 0) {
        // Each box that changes makes updateHeaderFromRows() count again: checking three empty
        // boxes takes the header off at 1 of 3 and puts it back on at 3 of 3. Setting the header
        // here covers the case where no box changes.
        setHeaderChecked(checked);
        for (int i = 0; i < rowCount(); ++i) {
            if (QTableWidgetItem* box = item(i, 0))
                box->setCheckState(checkState(checked));
        }
        return;
    }
    if (row < rowCount()) {
        if (QTableWidgetItem* box = item(row, 0))
            box->setCheckState(checkState(checked));
    }
}

void ZTableWidget::setHeaderChecked(bool checked)
{
    if (m_header)
        m_header->setChecked(checked);
}

void ZTableWidget::setDefaultChecked(bool checked)
{
    setHeaderChecked(checked);
    // Takes effect for the boxes that the next refresh() creates; existing ones keep their state.
    m_defaultChecked = checked;
}

bool ZTableWidget::isHeaderChecked() const
{
    return m_header && m_header->isChecked();
}

void ZTableWidget::setColumnHidden(const QString& title, bool hidden)
{
    for (int i = 0; i < columnCount(); ++i) {
        const QTableWidgetItem* header = horizontalHeaderItem(i);
        if (header && header->text().compare(title, Qt::CaseInsensitive) == 0) {
            // Qualified because this overload by title hides the base class's one by column
            // number.
            QTableView::setColumnHidden(i, hidden);
            return;
        }
    }
}

void ZTableWidget::setHeaderText(int column, const QString& text)
{
    if (column < 0 || column >= columnCount())
        return;
    if (QTableWidgetItem* header = horizontalHeaderItem(column))
        header->setText(text);
    else
        setHorizontalHeaderItem(column, new QTableWidgetItem(text));
}

void ZTableWidget::layoutColumns(int index, int size)
{
    if (m_columns.isEmpty())
        return;
    // Setting widths fires sectionResized, which must not count as the user's.
    const FlagScope layingOut(m_layingOut);
    const int n = m_columns.size();
    int checkWidth = CheckColumnWidth;

    // A dragged width is stored in its column, which from then on counts as fixed. The index
    // includes the check column, hence the minus 1; a dragged check column keeps its new width for
    // this pass only.
    if (index >= 0) {
        size = qMax(size, MinColumnWidth);
        const int column = m_checkColumn ? index - 1 : index;
        if (column < 0)
            checkWidth = size;
        else if (column < n)
            m_columns[column].width = size;
    }

    int fixed = 0;
    int sum = 0;
    // A width above 0 is fixed; the other columns share what is left.
    for (const TableColumnConfig& column : m_columns) {
        if (column.width > 0) {
            ++fixed;
            sum += column.width;
        }
    }
    // Say the minimum is 50 and 500 pixels are available without a check column. Three columns,
    // one of them fixed at 200, leave 500 - 200 - 2 * 50 = 200 to spare, so the share below is 200
    // / 2 + 50 = 150.
    int spare = int(m_availableWidth - sum - (n - fixed) * double(MinColumnWidth));
    if (m_checkColumn)
        spare -= checkWidth;

    int share = MinColumnWidth;
    if (spare <= 0) {
        if (index >= 0 && index < n) {
            // With no room to spare, the dragged column alone changes here and the others keep
            // their present widths.
            setColumnWidth(index, size);
            return;
        }
    } else {
        // When all columns are fixed, n - fixed is 0; dividing by n avoids that, and the share
        // then goes unused.
        share = spare / (n > fixed ? n - fixed : n) + MinColumnWidth;
    }

    int used = 0;
    if (m_checkColumn) {
        setColumnWidth(0, checkWidth);
        used = checkWidth;
    }
    for (int column = 0; column < n; ++column) {
        int width = m_columns.at(column).width > 0 ? m_columns.at(column).width : share;
        // The last column takes the rest, even if it has a fixed width, which also absorbs the
        // remainder of the integer division. If too little is left it gets the minimum, and the
        // table scrolls.
        if (column == n - 1)
            width = qMax(MinColumnWidth, m_availableWidth - used);
        setColumnWidth(section(column), width);
        used += width;
    }
}

// Resizes of the table and of its viewport both arrive here; the columns share
// what the viewport shows, so the header and frame never push them into scrolling.
void ZTableWidget::resizeEvent(QResizeEvent* event)
{
    const QSize available = viewport()->size();
    if (available.width() != m_availableWidth || available.height() != m_availableHeight) {
        // Stored before the layout runs, because layoutColumns() computes from m_availableWidth.
        m_availableWidth = available.width();
        m_availableHeight = available.height();
        relayoutColumns();
    }
    QTableWidget::resizeEvent(event);
}

void ZTableWidget::HeaderView_Column_sectionResized(int logicalIndex, int oldSize, int newSize)
{
    if (oldSize == newSize || m_layingOut)
        return;
    // Mutes the table's own signals only. The header still reports the widths that layoutColumns()
    // sets, and m_layingOut keeps those from being taken for another drag.
    const QSignalBlocker blocker(this);
    layoutColumns(logicalIndex, newSize);
}

void ZTableWidget::setAllCheckboxStatus(bool checked)
{
    if (!m_checkColumn)
        return;
    for (int row = 0; row < rowCount(); ++row) {
        if (QTableWidgetItem* box = item(row, 0)) {
            // Unmuted, a changed box would make updateHeaderFromRows() recount and could switch
            // the header off halfway. The blocker ends with each pass, so the signal after the
            // loop still gets out.
            const QSignalBlocker blocker(this);
            box->setCheckState(checkState(checked));
        }
    }
    emit Table_Checkbox_ChangeAll(checked);
}

void ZTableWidget::updateHeaderFromRows(QTableWidgetItem* changed)
{
    if (!m_header || m_refreshing || !changed || changed->column() != 0)
        return;
    int checked = 0;
    for (int row = 0; row < rowCount() && isRecordRow(row); ++row) {
        const QTableWidgetItem* box = item(row, 0);
        if (box && box->checkState() != Qt::Unchecked)
            ++checked;
    }
    // On only when the checked rows are as many as the records: 3 of 3 gives on, 2 of 3 off. The
    // header's setChecked() emits nothing, so setAllCheckboxStatus() is not triggered in return.
    m_header->setChecked(checked == m_datas.size());
}

void ZTableWidget::TableWidget_itemChanged(QTableWidgetItem* item)
{
    if (m_refreshing || !item)
        return;
    // The check column becomes -1 here and fails the range test, so ticking a box does not write
    // to a record.
    const int column = m_checkColumn ? item->column() - 1 : item->column();
    if (column < 0 || column >= m_columns.size() || !m_columns.at(column).edited)
        return;
    if (DataCore* record = recordAt(item->row()))
        record->setValue(m_columns.at(column).fieldName, item->text());
}

void ZTableWidget::TableWidget_itemClicked(QTableWidgetItem* item)
{
    // A second click on the same cell is silent, but another cell of the same row is another item
    // and reports the row again.
    if (item == m_clickedItem)
        return;
    m_clickedItem = item;
    if (isSetUp() && item && isRecordRow(item->row()))
        emit Table_ItemSelected(m_datas.at(item->row()), item->row());
}

void ZTableWidget::TableWidget_itemDoubleClicked(QTableWidgetItem* item)
{
    // Not compared with m_clickedItem, so repeated double clicks on one cell are each reported.
    if (isSetUp() && item && isRecordRow(item->row()))
        emit Table_ItemDoubleClicked(m_datas.at(item->row()));
}
