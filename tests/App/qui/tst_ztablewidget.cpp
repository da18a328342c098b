/*
 * Writes a column description for FormRecord into a scoped application folder, then drives
 * ZTableWidget through its public calls and simulated mouse clicks to check columns, widths, check
 * boxes, selection and cell widgets. Tests that need real geometry or clicks get a filled and
 * shown table from makeTable; the others build a plain widget on the stack. The fixture owns the
 * records and the tables get raw pointers to them, so the records must outlive the table of the
 * running test. The folder is made once and serves the whole run.
 */
#include "AppDirScope.h"
#include "FormRecord.h"
#include "TestMain.h"
#include "qui/control/ZHeaderView.h"
#include "qui/control/ZTableWidget.h"

#include <QLabel>
#include <QSignalSpy>

#include <memory>

namespace {

// "Plain": three free columns, the name editable; "Fixed": the name 100 wide.
// Table names are matched ignoring case; comments are no columns.
const char* const kTableXml = R"(<Tables>
  <Table Name="Plain">
    <!-- who and how many -->
    <Column FieldName="name" FieldDisplayName="Name" Edited="TRUE"/>
    <Column FieldName="count" FieldDisplayName="Count"/>
    <Column FieldName="ratio" FieldDisplayName="Ratio"/>
  </Table>
  <Table Name="Fixed">
    <Column FieldName="name" Width="100"/>
    <Column FieldName="count"/>
    <Column FieldName="ratio"/>
  </Table>
</Tables>)";

// Widths in logical order, so a check column, when there is one, comes first in the list.
QList<int> sectionWidths(const QTableWidget& table)
{
    QList<int> widths;
    for (int i = 0; i < table.columnCount(); ++i)
        widths << table.columnWidth(i);
    return widths;
}

} // namespace

// The record table: columns from a description file, their layout, the header
// check box and the selection signals.
class TestZTableWidget : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSupport::AppDirScope> m_dir;
    // Owns what the tables point to. Each record is allocated on its own, so its address stays the
    // same when the vector grows and lists handed out earlier remain valid.
    std::vector<std::unique_ptr<FormRecord>> m_records;

    // The name and count both carry the index, so a cell's text tells its row: row 1 shows "r1"
    // and "1". A second call in one test numbers from 0 again and keeps the earlier records alive.
    QVector<DataCore*> records(int n)
    {
        QVector<DataCore*> list;
        for (int i = 0; i < n; ++i) {
            m_records.push_back(std::make_unique<FormRecord>());
            m_records.back()->name = QStringLiteral("r%1").arg(i);
            m_records.back()->count = i;
            list << m_records.back().get();
        }
        return list;
    }

    // A shown table of the named description with n records.
    std::unique_ptr<ZTableWidget> makeTable(const QString& table, bool withCheck, int n, int width = 600)
    {
        auto widget = std::make_unique<ZTableWidget>();
        FormRecord meta;
        widget->setColumnsFromConfig(meta.metaClass(), table, withCheck);
        widget->setDatas(records(n), true);
        widget->refresh();
        // Without a row header and a frame the viewport is as wide as the table.
        widget->verticalHeader()->hide();
        widget->setFrameShape(QFrame::NoFrame);
        widget->resize(width, 300);
        widget->show();
        // Layout and clicks need a window that is really up. On a timeout the caller gets null,
        // which is why the tests verify the pointer before they use it.
        if (!QTest::qWaitForWindowExposed(widget.get()))
            return nullptr;
        return widget;
    }

private slots:
    void initTestCase()
    {
        m_dir = std::make_unique<TestSupport::AppDirScope>();
        m_dir->makeDir("/config/uiConfig/table");
        // The file is named after the record class, and the table name then picks the element
        // inside it. A failure here makes Qt Test skip all the test functions.
        QVERIFY(TestSupport::writeFile(m_dir->filePath("/config/uiConfig/table/FormRecord.xml"), kTableXml));
    }
    void cleanupTestCase() { m_dir.reset(); }
    // Runs after each test function and each data row. The test's local table is already destroyed
    // by then, so no table is left with pointers to freed records.
    void cleanup() { m_records.clear(); }

    void columnsFromTheDescription()
    {
        auto table = makeTable(QStringLiteral("Plain"), false, 2);
        QVERIFY(table);
        QCOMPARE(table->columns().size(), 3);
        QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("Name"));
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->rowHeight(0), 38);
        QCOMPARE(table->item(1, 0)->text(), QStringLiteral("r1"));
        QCOMPARE(table->item(1, 1)->text(), QStringLiteral("1"));
        QVERIFY(table->item(0, 0)->flags() & Qt::ItemIsEditable);
        QVERIFY(!(table->item(0, 1)->flags() & Qt::ItemIsEditable));
        QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(table->selectionMode(), QAbstractItemView::SingleSelection);

        // An edit of an editable cell reaches the record.
        table->item(0, 0)->setText(QStringLiteral("renamed"));
        // recordAt gives a base pointer; the cast holds because records() creates nothing but
        // FormRecord objects.
        QCOMPARE(static_cast<FormRecord*>(table->recordAt(0))->name, QStringLiteral("renamed"));

        // The description spells the field "count", so this also checks that the lookup by field
        // name ignores case.
        table->setColumnHidden(QStringLiteral("COUNT"), true);
        QVERIFY(table->isColumnHidden(1));
        table->setHeaderText(2, QStringLiteral("Share"));
        QCOMPARE(table->horizontalHeaderItem(2)->text(), QStringLiteral("Share"));
        // Index 7 lies past the last column. The call must be ignored and not extend the table.
        table->setHeaderText(7, QStringLiteral("none"));
        QCOMPARE(table->columnCount(), 3);
    }

    // The file has no table of this name, so the columns come from the class's own fields and the
    // field names serve as titles. The check column is still put in front, with an empty title.
    void columnsFromTheClassWithoutDescription()
    {
        ZTableWidget table;
        FormRecord meta;
        table.setColumnsFromConfig(meta.metaClass(), QStringLiteral("absent"), true);
        QCOMPARE(table.columnCount(), 6); // check column and the five fields
        QCOMPARE(table.horizontalHeaderItem(1)->text(), QStringLiteral("count"));
        QCOMPARE(table.horizontalHeaderItem(0)->text(), QString());
    }

    // Names and titles are paired by position, and a pair counts only when both are there. Three
    // names with two titles give two columns; ",count" with "Name,Count" loses its first pair and
    // leaves count. The second call replaces the columns of the first.
    void setColumnsNeedsNameAndTitle()
    {
        ZTableWidget table;
        table.setColumns(QStringLiteral("name,count,ratio"), QStringLiteral("Name,Count"));
        QCOMPARE(table.columns().size(), 2);
        QCOMPARE(table.columnCount(), 2);
        table.setColumns(QStringLiteral(",count"), QStringLiteral("Name,Count"));
        QCOMPARE(table.columns().size(), 1);
        QCOMPARE(table.columns().at(0).fieldName, QStringLiteral("count"));
    }

    void columnLayout_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("withCheck");
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<int>>("widths");
        QTest::newRow("three free columns") << "Plain" << false << 600 << QList<int>{200, 200, 200};
        // The check column takes 25, leaving 575. A third of that is 191 with 2 over, and the last
        // column takes the rest: 193.
        QTest::newRow("with the check column") << "Plain" << true << 600 << QList<int>{25, 191, 191, 193};
        // The fixed 100 is taken off first, then the two free columns halve the remaining 500.
        QTest::newRow("one fixed column") << "Fixed" << false << 600 << QList<int>{100, 250, 250};
        // An equal share would be 30, below the minimum of 35, so the columns add up to 105 and
        // run past the viewport.
        QTest::newRow("too narrow: minimum widths") << "Plain" << false << 90 << QList<int>{35, 35, 35};
    }
    void columnLayout()
    {
        QFETCH(QString, description);
        QFETCH(bool, withCheck);
        QFETCH(int, width);
        auto table = makeTable(description, withCheck, 1, width);
        QVERIFY(table);
        // The expected widths are worked out from the full table width, so they hold only while
        // nothing else takes room in the viewport.
        QCOMPARE(table->availableWidth(), table->viewport()->width());
        QCOMPARE(table->viewport()->width(), width);
        QFETCH(QList<int>, widths);
        QCOMPARE(sectionWidths(*table), widths);
    }

    void draggedSectionKeepsItsWidth()
    {
        auto table = makeTable(QStringLiteral("Plain"), false, 1);
        QVERIFY(table);
        // Below the header's floor, as a drag that reports a narrower size.
        table->horizontalHeader()->setMinimumSectionSize(10);
        // The header now accepts 20, so the 35 checked next can only come from the table's own
        // minimum.
        table->horizontalHeader()->resizeSection(1, 20);
        QCOMPARE(table->columns().at(1).width, 35);
        // A stored width of 0 marks a column that is still free; dragging one column must not fix
        // its neighbours.
        QCOMPARE(table->columns().at(0).width, 0);
        // 600 - 35 - 2 * 35 = 495 spare for two free columns.
        QCOMPARE(sectionWidths(*table), (QList<int>{282, 35, 283}));

        table->resize(700, 300);
        // The dragged column stays at 35 and the free ones share 665 as 332 and 333. The
        // comparison polls, so a layout that follows the resize a little later still passes.
        QTRY_COMPARE(sectionWidths(*table), (QList<int>{332, 35, 333}));
    }

    void headerCheckBoxFollowsRows()
    {
        auto table = makeTable(QStringLiteral("Plain"), true, 3);
        QVERIFY(table);
        auto* header = qobject_cast<ZHeaderView*>(table->horizontalHeader());
        QVERIFY(header);
        // Nothing has set a default yet, so this shows that rows start checked and that the header
        // box agrees with them.
        QVERIFY(header->isChecked());
        QCOMPARE(table->checkedRecords().size(), 3);

        // The header box is set only while all the rows are: one cleared row clears it, and
        // checking that row again brings it back.
        table->item(1, 0)->setCheckState(Qt::Unchecked);
        QVERIFY(!header->isChecked());
        QCOMPARE(table->checkedRecords(), (QVector<DataCore*>{table->recordAt(0), table->recordAt(2)}));
        table->item(1, 0)->setCheckState(Qt::Checked);
        QVERIFY(header->isChecked());

        // A click on the header box clears every row.
        QSignalSpy all(table.get(), &ZTableWidget::Table_Checkbox_ChangeAll);
        // The check column is the first section and 25 wide, so x = 10 falls inside it.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QVERIFY(!header->isChecked());
        // The spy was created after the single-row changes, so its one entry belongs to the click.
        // The argument is the new state.
        QCOMPARE(all.count(), 1);
        QCOMPARE(all.at(0).at(0).toBool(), false);
        QVERIFY(table->checkedRecords().isEmpty());

        table->setChecked(true);
        QVERIFY(header->isChecked());
        QCOMPARE(table->checkedRecords().size(), 3);
        // With a row index only that row changes, and this alone must clear the header box.
        table->setChecked(false, 2);
        QVERIFY(!header->isChecked());

        // New rows start as the default says.
        table->setDefaultChecked(false);
        table->refresh();
        QVERIFY(table->checkedRecords().isEmpty());
        QVERIFY(!header->isChecked());
    }

    void noCheckColumnNoBoxes()
    {
        ZTableWidget table;
        table.setColumns(QStringLiteral("name"), QStringLiteral("Name"));
        table.setDatas(records(2), true);
        table.refresh();
        QSignalSpy all(&table, &ZTableWidget::Table_Checkbox_ChangeAll);
        table.setAllCheckboxStatus(true);
        table.setChecked(true);
        QCOMPARE(all.count(), 0);
        // An invalid variant makes Qt draw no box at all, whereas Qt::Unchecked would show an
        // empty one in the name column.
        QCOMPARE(table.item(0, 0)->data(Qt::CheckStateRole), QVariant());
        QVERIFY(table.checkedRecords().isEmpty());
        QVERIFY(!table.isHeaderChecked());
    }

    void selectionSignals()
    {
        auto table = makeTable(QStringLiteral("Plain"), false, 3);
        QVERIFY(table);
        QSignalSpy selected(table.get(), &ZTableWidget::Table_ItemSelected);
        QSignalSpy opened(table.get(), &ZTableWidget::Table_ItemDoubleClicked);
        QCOMPARE(table->currentRow(), -1);
        QVERIFY(!table->currentRecord());

        // The point comes from the cell's own rectangle in viewport coordinates, so it does not
        // depend on row heights or column widths.
        const QPoint second = table->visualItemRect(table->item(1, 1)).center();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, second);
        // A repeated click on the selected row must stay silent; the count below is still 1.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, second);
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.at(0).at(0).value<DataCore*>(), table->recordAt(1));
        QCOMPARE(selected.at(0).at(1).toInt(), 1);

        const QPoint third = table->visualItemRect(table->item(2, 1)).center();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, third);
        QCOMPARE(selected.count(), 2);
        QCOMPARE(table->currentRow(), 2);
        QCOMPARE(table->currentRecord(), table->recordAt(2));

        QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, third);
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.at(0).at(0).value<DataCore*>(), table->recordAt(2));

        // Rebuilt rows forget the clicked item.
        table->reload();
        // The rows are gone after reload, so a remembered row 2 would point past the end.
        QCOMPARE(table->rowCount(), 0);
        QCOMPARE(table->currentRow(), -1);
    }

    void receiverRendersCellWidgets()
    {
        ZTableWidget table;
        table.setColumns(QStringLiteral("name,count"), QStringLiteral("Name,Count"));
        // Sender and receiver live in one thread, so the lambda runs inside the emit and the table
        // can read the widget pointer right after it. The connection has to be in place before
        // refresh builds the cells.
        connect(&table, &ZTableWidget::Table_ItemWidgetRender, &table,
                [](DataCore* record, const QString& field, QWidget** widget) {
                    // For other fields the pointer is left alone, and the table falls back to an
                    // ordinary text item.
                    if (field == QLatin1String("count"))
                        *widget = new QLabel(record->getValue(field).toString() + QStringLiteral(" pcs"));
                });
        table.setDatas(records(2), true);
        table.refresh();
        auto* label = qobject_cast<QLabel*>(table.cellWidget(1, 1));
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("1 pcs"));
        // The label stands in place of an item, so code that walks the cells must expect null
        // here.
        QVERIFY(!table.item(1, 1));
        QCOMPARE(table.item(1, 0)->text(), QStringLiteral("r1"));
    }
};

// The Q_OBJECT class is declared in a source file, so its moc output has to be included below it.
CORVANE_TEST_GUI_MAIN(TestZTableWidget)
#include "tst_ztablewidget.moc"
