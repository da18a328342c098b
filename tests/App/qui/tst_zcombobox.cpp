/*
 * Checks both directions of binding between FormRecord objects and the controls: refresh() carries
 * a field's value into the control, and a change in the control carries its value back into the
 * field. The usual order is to fill the control, bind it to a record and a field name, then
 * refresh. The record's state and signal spies show whether a step wrote or announced anything.
 * Ownership of data items and the way a stack passes records to its pages are tested apart from
 * that cycle.
 */
#include "FormRecord.h"
#include "TestMain.h"
#include "qui/control/ZButtonGroup.h"
#include "qui/control/ZColorComboBox.h"
#include "qui/control/ZComboBox.h"
#include "qui/control/ZStackedWidget.h"
#include "qui/control/ZTextBox.h"
#include "qui/ui/FormContainer.h"

#include <QRadioButton>
#include <QSignalSpy>

namespace {

QStringList itemTexts(const QComboBox& box)
{
    QStringList texts;
    for (int i = 0; i < box.count(); ++i)
        texts << box.itemText(i);
    return texts;
}

QVariantList itemValues(const QComboBox& box)
{
    QVariantList values;
    for (int i = 0; i < box.count(); ++i)
        values << box.itemData(i);
    return values;
}

// A form page holding one text box bound to a field.
class Page : public FormContainer
{
public:
    explicit Page(const QString& field)
    {
        box = new ZTextBox(this);
        box->setFields({field});
        // Parenting makes the page own the box; this list is a separate registration, made by
        // hand.
        m_widgets.append(box);
    }
    ZTextBox* box;
};

} // namespace

// The value-carrying combo boxes, the button group and the page stack.
class TestZComboBox : public QObject
{
    Q_OBJECT

private slots:
    void addItemsPairsLabelsWithValues_data()
    {
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QVariantList>("data");
        QTest::newRow("paired") << QStringList{"a", "b"} << QVariantList{1, 2} << QStringList{"a", "b"}
                                << QVariantList{1, 2};
        // Three labels against two values: no value is used, not even for the first two labels.
        QTest::newRow("lengths differ: labels are the values")
            << QStringList{"a", "b", "c"} << QVariantList{1, 2} << QStringList{"a", "b", "c"}
            << QVariantList{"a", "b", "c"};
        // The empty label takes its value 2 with it, so "c" still carries 3 instead of sliding up
        // to 2.
        QTest::newRow("empty label adds nothing") << QStringList{"a", "", "c"} << QVariantList{1, 2, 3}
                                                  << QStringList{"a", "c"} << QVariantList{1, 3};
    }
    void addItemsPairsLabelsWithValues()
    {
        // The second argument asks for a leading empty item and the third is the default index, as
        // the later tests show.
        ZComboBox box(nullptr, false, -1);
        QFETCH(QStringList, labels);
        QFETCH(QVariantList, values);
        box.addItems(labels, values);
        QFETCH(QStringList, texts);
        QCOMPARE(itemTexts(box), texts);
        QFETCH(QVariantList, data);
        QCOMPARE(itemValues(box), data);
    }

    void noCurrentItemWithDefaultMinusOne()
    {
        ZComboBox box(nullptr, false, -1);
        box.addItems({"中文", "英文"}, {"cn", "en"});
        // A plain QComboBox selects its first item when filled from empty; a default of -1 has to
        // undo or prevent that.
        QCOMPARE(box.currentIndex(), -1);
        QVERIFY(!box.setCurrentData(QStringLiteral("fr")));
        QCOMPARE(box.currentIndex(), -1);
        QVERIFY(!box.setCurrentData(QStringLiteral("EN"))); // exact match only

        // The spy starts after the filling, so it counts only what setCurrentData emits while the
        // index goes from -1 to 1.
        QSignalSpy changes(&box, QOverload<int>::of(&QComboBox::currentIndexChanged));
        QVERIFY(box.setCurrentData(QStringLiteral("en")));
        QCOMPARE(box.currentIndex(), 1);
        QCOMPARE(changes.count(), 0); // silently
    }

    void emptyItemOnceUntilCleared()
    {
        ZComboBox box(nullptr, true, 0);
        box.addItems({"a"}, {1});
        // A second batch is appended behind the first and must not bring a second empty item.
        box.addItems({"b"}, {2});
        QCOMPARE(itemTexts(box), (QStringList{"", "a", "b"}));
        QCOMPARE(box.itemData(0), QVariant(QString()));

        // Clearing removes the empty item too and forgets that it was added, so the next addItems
        // puts it back in front.
        box.clearItems();
        QCOMPARE(box.count(), 0);
        QCOMPARE(box.currentIndex(), -1);
        box.addItems({"c"}, {3});
        QCOMPARE(itemTexts(box), (QStringList{"", "c"}));
    }

    void dataItemsAreOwned()
    {
        // Each record gets a pointer to this counter, which goes up as a record is destroyed. The
        // test can so observe deletion without touching a freed record.
        int deleted = 0;
        auto* first = new FormRecord(&deleted);
        first->count = 7;
        first->name = QStringLiteral("seven");
        auto* second = new FormRecord(&deleted);
        second->count = 9;
        second->name = QStringLiteral("nine");
        {
            ZComboBox box(nullptr, false, 1);
            QSignalSpy changes(&box, &QComboBox::currentTextChanged);
            // The first name picks the field for the item data, the second the one for the label,
            // so the first record becomes "seven" with data 7. The default index 1 then selects
            // "nine" without a signal.
            box.addDataItems({first, second}, QStringLiteral("count"), QStringLiteral("name"));
            QCOMPARE(itemTexts(box), (QStringList{"seven", "nine"}));
            QCOMPARE(itemValues(box), (QVariantList{7, 9}));
            QCOMPARE(box.currentIndex(), 1);
            QCOMPARE(changes.count(), 0);
            QCOMPARE(box.itemDatas().size(), 2);
            // The records die with their items, so first and second dangle from here on.
            box.clearItems();
            QCOMPARE(deleted, 2);
            QVERIFY(box.itemDatas().isEmpty());

            // This record is left in the box on purpose: the end of the scope must raise the
            // counter from 2 to 3.
            box.addDataItems({new FormRecord(&deleted)}, QStringLiteral("count"), QStringLiteral("name"));
        }
        QCOMPARE(deleted, 3); // with the box
    }

    void boundRefreshAndWriteBack()
    {
        // Declared before the box, so it is destroyed after it and the bound pointer stays valid
        // for the box's whole life.
        FormRecord record;
        record.count = 3;
        ZComboBox box(nullptr, false, 1);
        box.addItems({"one", "two", "three"}, {1, 2, 3});
        box.bind(&record, {QStringLiteral("count")});
        box.refresh();
        QCOMPARE(box.currentIndex(), 2);
        // Showing index 2 for the value 3 must not count as an edit, so the record stays new.
        QCOMPARE(record.state(), int(DataCore::StateNew));

        box.setCurrentIndex(0); // the user's pick
        QCOMPARE(record.count, 1);

        // A value no item carries: the default item, silently.
        record.count = 42;
        // The record keeps its 42, so merely showing a record cannot replace a value that the list
        // does not know.
        box.refresh();
        QCOMPARE(box.currentIndex(), 1);
        QCOMPARE(record.count, 42);

        // No value at all: the default item, and its value goes into the record.
        box.setCurrentIndex(2);
        // The box was first moved to index 2, so ending at 1 proves that the refresh moved it. The
        // 2 found in the record is the data of that default item, not its index.
        record.count = Meta_Field::NullInt;
        box.refresh();
        QCOMPARE(box.currentIndex(), 1);
        QCOMPARE(record.count, 2);

        // Unbound: the default item, nothing written anywhere.
        ZComboBox loose(nullptr, false, 0);
        loose.addItems({"x", "y"}, {1, 2});
        loose.setCurrentIndex(1);
        loose.refresh();
        QCOMPARE(loose.currentIndex(), 0);
    }

    void editableBoxMatchesTextsIgnoringCase()
    {
        FormRecord record;
        record.name = QStringLiteral("custom");
        ZComboBox box(nullptr, false, -1);
        box.setEditable(true);
        box.addItems({"Alpha", "Beta"}, {"a", "b"});
        box.bind(&record, {QStringLiteral("name")});
        box.refresh();
        QCOMPARE(box.currentIndex(), -1);
        QCOMPARE(box.currentText(), QStringLiteral("custom"));

        // The slot is called directly in place of typing. "beta" finds "Beta", and the field
        // receives that item's data "b", not the text.
        box.ComboBox_currentTextChanged(QStringLiteral("beta"));
        QCOMPARE(record.name, QStringLiteral("b"));
        QCOMPARE(box.currentIndex(), 1);

        // Text that matches no item is not written, so the field keeps "b" from the step before.
        box.ComboBox_currentTextChanged(QStringLiteral("gamma"));
        QCOMPARE(record.name, QStringLiteral("b"));
    }

    void colourListAndNames()
    {
        ZColorComboBox box;
        QCOMPARE(box.count(), 17);
        QCOMPARE(box.itemText(0), QStringLiteral("黑"));
        QCOMPARE(box.itemText(16), QStringLiteral("暗黄"));
        QCOMPARE(box.itemData(5).value<QColor>(), QColor(Qt::red));
        QCOMPARE(box.itemIcon(5).availableSizes().value(0), QSize(16, 12));
        QCOMPARE(box.defaultIndex(), -1);

        FormRecord record;
        // The record holds the colour as "#rrggbb" text while the items hold QColor values, so
        // binding converts both ways: "#00ff00" selects the green item, and picking index 7 writes
        // "#0000ff".
        record.name = QStringLiteral("#00ff00");
        box.bind(&record, {QStringLiteral("name")});
        box.refresh();
        QCOMPARE(box.currentText(), QStringLiteral("绿"));
        QCOMPARE(record.state(), int(DataCore::StateNew));

        box.setCurrentIndex(7);
        QCOMPARE(record.name, QStringLiteral("#0000ff"));

        // A colour outside the list falls back to the default index, which is -1 here, so nothing
        // stays selected.
        record.name = QStringLiteral("#123456");
        box.refresh();
        QCOMPARE(box.currentIndex(), -1);
    }

    void buttonGroupFollowsIntegerField()
    {
        FormRecord record;
        record.count = 2;
        QWidget host;
        ZButtonGroup group;
        QRadioButton* buttons[3];
        for (int i = 0; i < 3; ++i) {
            buttons[i] = new QRadioButton(&host);
            // The ids run from 1 to 3 and are the values stored in the field, so count 2 checks
            // buttons[1].
            group.addButton(buttons[i], i + 1);
        }
        group.bind(&record, {QStringLiteral("count")});
        group.refresh();
        QVERIFY(buttons[1]->isChecked());

        buttons[2]->click();
        QCOMPARE(record.count, 3);

        // A field the record lacks is never written.
        group.bind(&record, {QStringLiteral("missing")});
        // Binding again replaced the old field, so this click must leave count at 3 instead of
        // writing its id 1.
        buttons[0]->click();
        QCOMPARE(record.count, 3);
    }

    void stackBindsThePageShown()
    {
        ZStackedWidget stack;
        auto* first = new Page(QStringLiteral("name"));
        auto* second = new Page(QStringLiteral("count"));
        QCOMPARE(stack.addPage(first), 0);
        QCOMPARE(stack.addPage(second), 1);
        // Adding a page also shows it, where a plain QStackedWidget would stay on the first.
        QCOMPARE(stack.currentPage(), second);
        QCOMPARE(stack.currentIndex(), 1);
        // A widget that is no FormContainer is refused with -1; its parent still deletes it.
        QCOMPARE(stack.addPage(new QWidget(&stack)), -1);

        FormRecord record;
        record.count = 5;
        record.name = QStringLiteral("n");
        // The record goes to the page shown, so the second page displays 5 and the first page's
        // box gets no record.
        stack.addData(&record, true);
        stack.refresh();
        QCOMPARE(second->box->text(), QStringLiteral("5"));
        QVERIFY(first->box->isEmpty());
        QVERIFY(stack.isEmpty()); // no records of its own

        stack.setCurrentPage(1); // the page shown: it keeps its records
        QCOMPARE(second->box->datas().size(), 1);

        stack.setCurrentPage(0);
        QCOMPARE(stack.currentPage(), first);
        stack.setCurrentPage(1); // another page: its editors drop their records
        QVERIFY(second->box->isEmpty());
        // An index beyond the two pages is ignored and the current page stays.
        stack.setCurrentPage(5);
        QCOMPARE(stack.currentIndex(), 1);
    }
};

CORVANE_TEST_GUI_MAIN(TestZComboBox)
#include "tst_zcombobox.moc"
