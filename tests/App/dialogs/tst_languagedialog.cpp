// The language picker offscreen over the built-in language table: sections
// and their lines, the keyword filter, and a pick naming its row.
#include "TestMain.h"

#include "config/language/Languages.h"
#include "form/dialog/LanguageDialog.h"
#include "qui/control/ClickableLabel.h"
#include "qui/control/SectionWidget.h"

#include <QLayout>
#include <QLineEdit>
#include <QSignalSpy>

// QVariant needs this declaration to hold the pointer type and to give it back through
// value<LangPtr>() in the pick tests. It has to stand at global scope, ahead of its first use.
Q_DECLARE_METATYPE(Languages::LanguageParam*)
using LangPtr = Languages::LanguageParam*;

// Each test fills a dialog of its own, mostly by engine type, and compares its labels with the
// rows the shared language table returns for that type. The labels must follow the order of those
// rows.
class TestLanguageDialog : public QObject
{
    Q_OBJECT

private:
    // Joins the labels of all sections, in section order, into one list.
    static QList<ClickableLabel*> allLabels(const LanguageDialog& dialog)
    {
        QList<ClickableLabel*> labels;
        for (SectionWidget* s : dialog.sections())
            labels << s->labels();
        return labels;
    }

private slots:
    // Registers the type at run time under its full name, so that QSignalSpy can record it as a
    // signal argument.
    void initTestCase() { qRegisterMetaType<Languages::LanguageParam*>("Languages::LanguageParam*"); }

    // The dialog is not shown here, so its flags, size and property have to be set by its
    // constructor.
    void form()
    {
        LanguageDialog dialog;
        QVERIFY(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(dialog.property("canMove").toBool());
        QCOMPARE(dialog.size(), QSize(600, 300));
        QCOMPARE(dialog.findChild<QLineEdit*>("leKeyword")->width(), 182);
    }

    // A new section hides its own line and brings back the line of the one before. After the
    // first, section 0 has none; after the third, just section 2 has none.
    void onlyLastSectionWithoutLine()
    {
        LanguageDialog dialog;
        dialog.addSection("识别", Engines::AIUI);
        QCOMPARE(dialog.sections().size(), 1);
        QVERIFY(dialog.sections().at(0)->isLineHidden());
        dialog.addSection("翻译", Engines::XF_TRANS);
        dialog.addSection("OCR", Engines::BAIDU_OCR);
        QCOMPARE(dialog.sections().size(), 3);
        QVERIFY(!dialog.sections().at(0)->isLineHidden());
        QVERIFY(!dialog.sections().at(1)->isLineHidden());
        QVERIFY(dialog.sections().at(2)->isLineHidden());
        // In order, before the closing spacer.
        QLayout* main = dialog.layout();
        // The spacer takes the last place, count - 1. The third section is therefore at count - 2,
        // the second at count - 3 and the first at count - 4.
        QCOMPARE(main->indexOf(dialog.sections().at(2)), main->count() - 2);
        QCOMPARE(main->indexOf(dialog.sections().at(0)), main->count() - 4);
        // One label per row, the row's display text.
        const QVector<Languages::LanguageParam*> rows = Languages::instance()->paramsOfType(Engines::AIUI);
        // With no rows the size check would pass as 0 against 0, and first() below needs at least
        // one row.
        QVERIFY(!rows.isEmpty());
        QCOMPARE(dialog.sections().at(0)->labels().size(), rows.size());
        QCOMPARE(dialog.sections().at(0)->labels().first()->text(), rows.first()->desc);
    }

    void keywordFilter()
    {
        LanguageDialog dialog;
        dialog.addSection("识别", Engines::AIUI);
        dialog.addSection("翻译", Engines::XF_TRANS);
        dialog.show();
        auto* keyword = dialog.findChild<QLineEdit*>("leKeyword");
        // Setting the text sends textChanged at once, so the filter has to be done when this call
        // returns.
        keyword->setText("英");
        int shown = 0;
        int hidden = 0;
        for (ClickableLabel* label : allLabels(dialog)) {
            // isHidden() tells whether the label itself was hidden, while isVisible() would also
            // depend on its parents.
            QCOMPARE(label->isHidden(), !label->text().contains("英"));
            label->isHidden() ? ++hidden : ++shown;
        }
        // Both counts must be above zero, or a filter that hid all labels or none could pass on a
        // table where the loop met just one case.
        QVERIFY(shown > 0);
        QVERIFY(hidden > 0);
        keyword->clear();
        for (ClickableLabel* label : allLabels(dialog))
            QVERIFY(!label->isHidden());
    }

    // Mended: the pick carries the row's index string, which finds the row.
    void pickNamesItsRow()
    {
        LanguageDialog dialog;
        dialog.addSection("翻译", Engines::XF_TRANS);
        dialog.show();
        QSignalSpy picked(&dialog, &LanguageDialog::lanuageSelected);
        // The second row is taken instead of the first, so a dialog that always reported its first
        // row would fail.
        Languages::LanguageParam* row = Languages::instance()->paramsOfType(Engines::XF_TRANS).at(1);
        ClickableLabel* label = dialog.sections().at(0)->labels().at(1);
        QTest::mouseClick(label, Qt::LeftButton);
        QCOMPARE(picked.count(), 1);
        QCOMPARE(picked.at(0).at(0).toString(), Languages::languageKey(Engines::XF_TRANS, row->key()));
        QCOMPARE(picked.at(0).at(1).value<LangPtr>(), row);
        QVERIFY(!dialog.isVisible());
    }

    // The row has a real engine type, but its group is not in the table, so looking it up finds
    // nothing. The signal still comes once, with a null row, which whoever receives it has to
    // expect.
    void pickOfUnknownRowStillCloses()
    {
        // Declared before the dialog and so destroyed after it, because the section is given a
        // pointer to this row.
        Languages::LanguageParam stray;
        stray.group = "无此语言";
        stray.desc = "无此语言";
        stray.type = Engines::XF_TRANS;
        LanguageDialog dialog;
        dialog.addSection("其他", QVector<Languages::LanguageParam*>{&stray});
        dialog.show();
        QSignalSpy picked(&dialog, &LanguageDialog::lanuageSelected);
        QTest::mouseClick(dialog.sections().at(0)->labels().at(0), Qt::LeftButton);
        QCOMPARE(picked.count(), 1);
        QCOMPARE(picked.at(0).at(1).value<LangPtr>(), LangPtr(nullptr));
        QVERIFY(!dialog.isVisible());
    }

    void closeButton()
    {
        LanguageDialog dialog;
        dialog.show();
        dialog.findChild<QWidget*>("btnClose")->setFocus();
        // The button is found by its object name and clicked through the meta-object system, so
        // the test does not depend on its class.
        QMetaObject::invokeMethod(dialog.findChild<QObject*>("btnClose"), "click");
        QVERIFY(!dialog.isVisible());
    }
};

CORVANE_TEST_GUI_MAIN(TestLanguageDialog)
#include "tst_languagedialog.moc"
