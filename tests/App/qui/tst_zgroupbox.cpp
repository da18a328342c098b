/*
 * Builds form groups in three ways, by single add calls, from a metaclass and from comma-separated
 * name lists, and checks where the labels and editors land in the grid and which editors are
 * registered in widgets(). That list follows the order of building, and the tests use its
 * positions to find editors. Grid places are read back through the layout instead of being taken
 * from the group's own counters. A group is bound as a whole: it is built first, then given a
 * record with addData() and filled by refresh().
 */
#include "FormRecord.h"
#include "TestMain.h"
#include "qui/control/ZCheckBox.h"
#include "qui/control/ZComboBox.h"
#include "qui/control/ZDateTimeEdit.h"
#include "qui/control/ZGroupBox.h"
#include "qui/control/ZTextBox.h"
#include "qui/control/ZTextEdit.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace {

// A paged result record: its paging members never become rows.
class PagedRecord : public DataCore
{
public:
    DataCore* clone() const override { return new PagedRecord(*this); }
    // Besides the three paging fields it lists a string, a bool and a date-time string, so each
    // remaining row needs a different kind of editor.
    const MetaClass* metaClass() const override
    {
        META_CLASS_BEGIN(PagedRecord, "PagedRecord")
        META_FIELD(Meta_Field_int, pageIndex, "pageIndex", false)
        META_FIELD(Meta_Field_int, totalCount, "totalCount", false)
        META_FIELD(Meta_Field_QString, page, "page", false) // a piece of the paging text
        META_FIELD(Meta_Field_QString, title, "title", false)
        META_FIELD(Meta_Field_bool, done, "done", false)
        META_FIELD(Meta_Field_DateTimeString, due, "due", false)
        META_CLASS_END()
    }

    int pageIndex = 0;
    int totalCount = 0;
    QString page;
    QString title;
    bool done = false;
    QString due;
};

// The defaults survive when a widget is not in the grid, so a comparison with a real place fails
// instead of matching cell 0, 0.
struct Cell
{
    int row = -1;
    int column = -1;
    int rowSpan = 0;
    int columnSpan = 0;
};

Cell cellOf(QGridLayout* grid, QWidget* widget)
{
    Cell cell;
    const int index = grid->indexOf(widget);
    // indexOf() returns -1 for a widget the layout does not hold, and there is no position to ask
    // for then.
    if (index >= 0)
        grid->getItemPosition(index, &cell.row, &cell.column, &cell.rowSpan, &cell.columnSpan);
    return cell;
}

QStringList labelTexts(const QGroupBox& group)
{
    QStringList texts;
    // Children are listed in the order they were added to their parent, so the texts follow the
    // building order and not the grid position.
    for (const QLabel* label : group.findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

} // namespace

// The automatic form group: grid geometry, builders, binding.
class TestZGroupBox : public QObject
{
    Q_OBJECT

private slots:
    void twoColumnsFillRowsLeftToRight()
    {
        ZGroupBox group;
        group.setColumnCount(2);
        QVector<QLabel*> labels(4);
        QVector<ZTextBox*> boxes(4);
        for (int i = 0; i < 4; ++i)
            boxes[i] = group.addTextBox(QStringLiteral("f%1").arg(i), QStringLiteral("F%1").arg(i), 1, 1,
                                        true, &labels[i]);
        // A form column takes three grid columns: label, editor and spacer. Column c therefore
        // puts its label at 3 * c and its editor at 3 * c + 1, which gives 3 and 4 for the second
        // one. The third box, f2, wraps to row 1.
        const int expected[4][3] = {{0, 0, 1}, {0, 3, 4}, {1, 0, 1}, {1, 3, 4}}; // row, label, editor
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(cellOf(group.grid(), labels[i]).row, expected[i][0]);
            QCOMPARE(cellOf(group.grid(), labels[i]).column, expected[i][1]);
            QCOMPARE(cellOf(group.grid(), boxes[i]).row, expected[i][0]);
            QCOMPARE(cellOf(group.grid(), boxes[i]).column, expected[i][2]);
        }
        // The group adds the colon to the label it was given.
        QCOMPARE(labels[0]->text(), QStringLiteral("F0:"));
        QCOMPARE(labels[0]->width(), 120);
        QCOMPARE(labels[0]->alignment(), Qt::AlignRight | Qt::AlignTop);
        QCOMPARE(labels[0]->contentsMargins(), QMargins(0, 3, 0, 0));
        QCOMPARE(boxes[0]->width(), 200);
        QCOMPARE(group.widgets().size(), 4);
        // The four boxes share two grid rows, so this counts by field placed, not by grid row.
        QCOMPARE(group.rowsPlaced(), 4);

        // Spacers after the editors, fillers at colSpan + 3 * columns.
        QVERIFY(group.grid()->itemAtPosition(0, 2)->spacerItem());
        QVERIFY(group.grid()->itemAtPosition(1, 5)->spacerItem());
        // With a colSpan of 1 and two columns the filler sits at 1 + 3 * 2 = 7.
        QVERIFY(group.grid()->itemAtPosition(1, 7)->spacerItem());
    }

    void editorWidthsAndHeights_data()
    {
        QTest::addColumn<int>("editorWidth");
        QTest::addColumn<int>("colSpan");
        QTest::addColumn<int>("expected");
        QTest::newRow("one column") << 200 << 1 << 200;
        QTest::newRow("two columns, wide") << 200 << 2 << 400;
        // Twice 30 would be 60, but the width is raised to 100. The next row goes from 90 to 150,
        // so the floor is 50 for each column spanned.
        QTest::newRow("two columns, narrow") << 30 << 2 << 100;
        QTest::newRow("three columns, narrow") << 30 << 3 << 150;
    }
    void editorWidthsAndHeights()
    {
        ZGroupBox group;
        QFETCH(int, editorWidth);
        group.setSizes(20, editorWidth, 120);
        QFETCH(int, colSpan);
        ZTextBox* box = group.addTextBox(QStringLiteral("name"), QStringLiteral("Name"), 1, colSpan);
        QFETCH(int, expected);
        QCOMPARE(box->minimumWidth(), expected);
        // Equal limits make the width fixed, so the layout can neither stretch nor shrink the
        // editor.
        QCOMPARE(box->maximumWidth(), box->minimumWidth());
        QCOMPARE(cellOf(group.grid(), box).columnSpan, colSpan);
        // Only a one-column editor gets the spacer beside it.
        QCOMPARE(group.grid()->itemAtPosition(0, 1 + colSpan) != nullptr, colSpan < 2);
    }

    void textEditSpansRowsInHeight()
    {
        ZGroupBox group;
        ZTextEdit* edit = group.addTextEdit(QStringLiteral("name"), QStringLiteral("Notes"), 3, 1);
        // Three rows give 120, or 40 for each, as a fixed height. The grid cell itself still spans
        // one row.
        QCOMPARE(edit->minimumHeight(), 120);
        QCOMPARE(edit->maximumHeight(), 120);
        QCOMPARE(cellOf(group.grid(), edit).rowSpan, 1);
    }

    void buildFromMetaClassSkipsPaging()
    {
        PagedRecord record;
        ZGroupBox group;
        // The fields are declared as title, done, due but come out as done, due, title, because
        // DONE, DUE and TITLE sort that way. The labels keep the original spelling.
        group.buildFromMetaClass(record.metaClass());
        // Field-map order: upper-cased names.
        QCOMPARE(labelTexts(group), (QStringList{"done:", "due:", "title:"}));
        QCOMPARE(group.widgets().size(), 3);
        QVERIFY(dynamic_cast<ZCheckBox*>(group.widgets().at(0)));
        auto* due = dynamic_cast<ZDateTimeEdit*>(group.widgets().at(1));
        QVERIFY(due);
        // No record is bound yet, so the editor shows the current time; the margin covers the time
        // the test itself takes.
        QVERIFY(qAbs(due->dateTime().secsTo(QDateTime::currentDateTime())) < 5);
        QVERIFY(dynamic_cast<ZTextBox*>(group.widgets().at(2)));
        QCOMPARE(group.widgets().at(2)->fields(), QStringList{"title"});
        // The end spacer below the three rows, across the columns.
        QVERIFY(group.grid()->itemAtPosition(4, 0)->spacerItem());

        ZGroupBox empty;
        // Without a metaclass nothing at all is placed, not even the spacer at the end.
        empty.buildFromMetaClass(nullptr);
        QCOMPARE(empty.grid()->count(), 0);
    }

    void buildFromNamesPairsLabels()
    {
        FormRecord record;
        ZGroupBox group;
        // Two names against one label: the pairing is dropped as a whole and the names serve as
        // labels, so even the given "Count" is not used.
        group.buildFromNames(record.metaClass(), QStringLiteral("count,name"), QStringLiteral("Count"));
        QCOMPARE(labelTexts(group), (QStringList{"count:", "name:"}));

        ZGroupBox paired;
        paired.buildFromNames(record.metaClass(), QStringLiteral("count,enabled"),
                              QStringLiteral("Count,On"));
        QCOMPARE(labelTexts(paired), (QStringList{"Count:", "On:"}));

        ZGroupBox none;
        // The names decide whether there is anything to build; a label alone makes no row.
        none.buildFromNames(record.metaClass(), QString(), QStringLiteral("x"));
        QCOMPARE(none.grid()->count(), 0);
    }

    void addFieldForMissingFieldPlacesNothing()
    {
        FormRecord record;
        ZGroupBox group;
        QVERIFY(!group.addField(record.metaClass(), QStringLiteral("missing"), QStringLiteral("Missing")));
        QVERIFY(!group.addField(nullptr, QStringLiteral("count"), QStringLiteral("Count")));
        QCOMPARE(group.rowsPlaced(), 0);
        QCOMPARE(group.grid()->count(), 0);
        // A label made before the failed lookup would stay a child of the group without being in
        // the grid, so the count above would not reveal it.
        QVERIFY(group.findChildren<QLabel*>().isEmpty());
    }

    void boundGroupFillsAndWritesBack()
    {
        FormRecord record;
        record.count = 12;
        record.enabled = true;
        record.name = QStringLiteral("Anna");
        record.stamp = QStringLiteral("2024-01-02 03:04:05");
        ZGroupBox group;
        // This fixes the positions read below: 0 for count, 1 for enabled, 2 for name and 3 for
        // stamp. The combo box is added afterwards so that it does not shift them.
        group.buildFromNames(record.metaClass(), QStringLiteral("count,enabled,name,stamp"), QString());
        ZComboBox* combo = group.addComboBox(QStringLiteral("ratio"), QStringLiteral("Ratio"),
                                             QStringLiteral("half,one"), QStringLiteral("0.5,1"));
        group.addData(&record, true);
        group.refresh();

        auto* count = dynamic_cast<ZTextBox*>(group.widgets().at(0));
        QCOMPARE(count->text(), QStringLiteral("12"));
        QVERIFY(dynamic_cast<ZCheckBox*>(group.widgets().at(1))->isChecked());
        QCOMPARE(dynamic_cast<ZTextBox*>(group.widgets().at(2))->text(), QStringLiteral("Anna"));
        QCOMPARE(dynamic_cast<ZDateTimeEdit*>(group.widgets().at(3))->dateTime(),
                 QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));

        // The digit goes behind the "12" put there by the refresh, which makes 123 and writes it
        // at once.
        QTest::keyClick(count, Qt::Key_3);
        QCOMPARE(record.count, 123);
        // The item carries the text "0.5", which reaches the double field as the number 0.5.
        combo->setCurrentIndex(0);
        QCOMPARE(record.ratio, 0.5);
    }

    void helperRows()
    {
        ZGroupBox group;
        ZTextBox* box = nullptr;
        ZComboBox* combo = nullptr;
        group.addTextBoxWithCombo(QStringLiteral("name"), QStringLiteral("Name"), 1, 1, &box, &combo);
        // The combo box takes the grid column that otherwise holds the spacer. It has no field of
        // its own, so just the text box is bound to "name".
        QCOMPARE(cellOf(group.grid(), combo).column, 2);
        QVERIFY(combo->fields().isEmpty());
        QCOMPARE(box->fields(), QStringList{"name"});

        // The empty name between the commas makes no box and takes no row: name, a and b fill rows
        // 0 to 2, so the hidden box lands in row 3.
        group.addTextBoxes(QStringLiteral("a,,b"));
        group.addHiddenBoxes(1);
        QPushButton* button = group.addButton(QStringLiteral("Go"), QStringLiteral("Run"));
        QCOMPARE(button->text(), QStringLiteral("Run"));
        QCOMPARE(group.widgets().size(), 4); // name, a, b, hidden
        auto* hidden = dynamic_cast<ZTextBox*>(group.widgets().at(3));
        QVERIFY(hidden->isHidden());
        QCOMPARE(cellOf(group.grid(), hidden).row, 3);
        QCOMPARE(cellOf(group.grid(), hidden).column, 1);

        // The texts are handed out by position in widgets(): x to name, y to a and z to b. The
        // hidden box comes fourth and gets none.
        group.setTexts(QStringLiteral("x,y,z"));
        QCOMPARE(box->text(), QStringLiteral("x"));
        QCOMPARE(dynamic_cast<ZTextBox*>(group.widgets().at(2))->text(), QStringLiteral("z"));
        // Position 9 is past the four registered editors, and the call must simply do nothing.
        group.setText(9, QStringLiteral("ignored"));

        // An unnamed check box is placed but not registered.
        group.addCheckBox(QString(), QStringLiteral("Loose"));
        QCOMPARE(group.widgets().size(), 4);

        // The switch reaches more than widgets(): neither the button nor the combo box is
        // registered there, yet both follow it.
        group.setEditable(false);
        QVERIFY(!group.isEditable());
        QVERIFY(!box->isEnabled());
        QVERIFY(!button->isEnabled());
        group.setEditable(true);
        QVERIFY(combo->isEnabled());
    }
};

CORVANE_TEST_GUI_MAIN(TestZGroupBox)
#include "tst_zgroupbox.moc"
