/*
 * Exercises the voice, subtitle and MKey settings tabs against a pointer record held in memory. A
 * test fills a record, hands its context to a tab with setContext(), works the tab's editors,
 * buttons or menu, and reads the record's fields to see what was written. Editors are looked up by
 * the record field they edit, so layout and captions play no part in finding them. The MKey tests
 * also read the row check boxes, because one stored function is shown there as a set of boxes.
 */
#include "LogCollector.h"
#include "TestMain.h"

#include "config/setting/PointerSetting.h"
#include "device/DeviceContext.h"
#include "form/floating/SubtitleWidget.h"
#include "form/setting/AiSubtitleTab.h"
#include "form/setting/MKeyTab.h"
#include "form/setting/VoiceTab.h"
#include "qui/control/ImageSwitch.h"
#include "qui/control/ZCheckBox.h"
#include "qui/control/ZComboBox.h"
#include "qui/ui/FormItem.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

namespace {

// A device context with a record of its own. The context only points at the record, so both live
// and die together here.
struct Bound
{
    Bound() { context.settings = &setting; }
    // Runs before either member is destroyed, so the context goes away without a pointer to the
    // record.
    ~Bound() { context.settings = nullptr; }
    PointerSetting setting;
    DeviceContext context;
};

// The row of the tab whose editor edits that field.
template <typename Editor> Editor* editorOf(QWidget& tab, const QString& field)
{
    // The search covers the whole widget tree below the tab. The match is with a list of exactly
    // one field, so an editor that covers several fields is passed over.
    for (Editor* editor : tab.findChildren<Editor*>()) {
        if (editor->fields() == QStringList{field})
            return editor;
    }
    return nullptr;
}

// The result follows the order of the list below, not numeric order: with 3 and 4 both checked it
// would be "4", "3".
QStringList checkedFunctions(const MKeyTab& tab)
{
    QStringList checked;
    // Each number here needs a row in the tab, as its row is used straight away.
    for (int function : {-1, 2, 4, 3, 7, 16}) {
        if (tab.functionRow(function)->checkBox()->isChecked())
            checked << QString::number(function);
    }
    return checked;
}

} // namespace

class TestPointerTabs : public QObject
{
    Q_OBJECT

private slots:
    void voiceTabEditsTheRecognitionLanguage()
    {
        Bound bound;
        // Checked before the tab exists, so the later "zh" in the combo box is known to come from
        // the record's default.
        QCOMPARE(bound.setting.asr_identifyLanguage, QStringLiteral("zh"));
        VoiceTab tab;
        QCOMPARE(tab.windowTitle(), QStringLiteral("智能录音设置"));
        tab.setContext(&bound.context);
        ZComboBox* language = editorOf<ZComboBox>(tab, QStringLiteral("asr_identifyLanguage"));
        QVERIFY(language);
        QCOMPARE(language->currentData().toString(), QStringLiteral("zh"));
        // A change made by code emits currentIndexChanged but not activated, so the editor has to
        // write the record on the former. If "en" were not listed, findData() would give -1 and
        // the next check would fail.
        language->setCurrentIndex(language->findData(QStringLiteral("en")));
        QCOMPARE(bound.setting.asr_identifyLanguage, QStringLiteral("en"));
        // The field travels with the record.
        QCOMPARE(bound.setting.getValue(QStringLiteral("asr_identifyLanguage")).toString(), QStringLiteral("en"));
    }

    void subtitleTabShowsAndWritesTheRecord()
    {
        Bound bound;
        bound.setting.subtitle_transLanguage = QStringLiteral("cn");
        AiSubtitleTab tab;
        tab.setContext(&bound.context);
        QCOMPARE(editorOf<ZComboBox>(tab, QStringLiteral("subtitle_transLanguage"))->currentText(),
                 QStringLiteral("中文"));
        ZComboBox* size = editorOf<ZComboBox>(tab, QStringLiteral("subtitle_ui_fontSize"));
        QCOMPARE(size->currentText(), QStringLiteral("中"));
        // The sizes seen in this test are 18 for "小" and 30 for the entry at index 2, with the
        // default "中" shown first.
        size->setCurrentIndex(2);
        QCOMPARE(bound.setting.subtitle_ui_fontSize, 30);

        ImageSwitch* off = editorOf<ImageSwitch>(tab, QStringLiteral("subtitle_ui_identify_disable"));
        // The switch is checked when the disable field is true, so a fresh record shows it
        // unchecked and one click stores true.
        QVERIFY(off && !off->isChecked());
        QTest::mouseClick(off, Qt::LeftButton);
        QVERIFY(bound.setting.subtitle_ui_identify_disable);

        // Another device's record replaces the first.
        Bound other;
        other.setting.subtitle_ui_fontSize = 18;
        // The editors fetched above are used again after this call, so binding another context has
        // to refill the same widgets, not build new ones.
        tab.setContext(&other.context);
        QCOMPARE(size->currentText(), QStringLiteral("小"));
        QVERIFY(!off->isChecked());
        // Showing 18 changes the combo box's index, and that must not be written back to the
        // record bound before.
        QCOMPARE(bound.setting.subtitle_ui_fontSize, 30);
    }

    void previewShowsForTwoSeconds()
    {
        Bound bound;
        AiSubtitleTab tab;
        tab.setContext(&bound.context);
        tab.showPreview(QString());
        // A QPointer turns null when the widget is deleted, which is how the end of the preview is
        // seen below.
        QPointer<SubtitleWidget> preview = tab.preview();
        QVERIFY(preview && preview->isVisible());
        QCOMPARE(preview->context(), &bound.context);
        QCOMPARE(preview->textLabel()->text(), QStringLiteral("预览效果!"));
        QCOMPARE(preview->translationLabel()->text(), QStringLiteral("This is preview!"));
        QTest::qWait(1500);
        QVERIFY(preview && preview->isVisible());
        // The preview must be deleted, not just hidden. With the 1500 ms already waited, it has
        // until about 3.5 seconds after the start.
        QTRY_VERIFY_WITH_TIMEOUT(preview.isNull(), 2000);
    }

    void mkeyRefreshChecksTheStoredFunction_data()
    {
        QTest::addColumn<int>("function");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("functions");
        QTest::addColumn<QStringList>("checked");
        QTest::newRow("its own function") << 4 << 0 << "3,2,0,1" << QStringList{"4"};
        // Entry 1 of "3,2,0,1", counted from 0, is 2. The row for -1 itself stays unchecked.
        QTest::newRow("negative: the list entry at the index") << -1 << 1 << "3,2,0,1" << QStringList{"2"};
        QTest::newRow("negative, index past the list") << -1 << 7 << "3,2" << QStringList{};
        // The long-press part is what stands before the semicolon, here just "16", so index 1 is
        // past its end. Counting the 7 behind the semicolon as entry 1 would wrongly check that
        // row.
        QTest::newRow("only the long-press part counts") << -1 << 1 << "16;7" << QStringList{};
    }

    void mkeyRefreshChecksTheStoredFunction()
    {
        QFETCH(int, function);
        QFETCH(int, index);
        QFETCH(QString, functions);
        QFETCH(QStringList, checked);
        Bound bound;
        bound.setting.mKey_function = function;
        bound.setting.mKey_functionIndex = index;
        bound.setting.mKey_functions = functions;
        MKeyTab tab;
        // The record has to be complete by now, since this call is what brings its values into the
        // tab.
        tab.setContext(&bound.context);
        QCOMPARE(checkedFunctions(tab), checked);
    }

    void mkeyGroupsShowTheirSettings()
    {
        Bound bound;
        bound.setting.mKey_cursorRadius = 50;
        bound.setting.mKey_magnifierSize = QStringLiteral("400*266");
        MKeyTab tab;
        QCOMPARE(tab.windowTitle(), QStringLiteral("飞鼠设置"));
        tab.setContext(&bound.context);
        QCOMPARE(editorOf<ZComboBox>(tab, QStringLiteral("mKey_cursorRadius"))->currentText(), QStringLiteral("中"));
        QCOMPARE(editorOf<ZComboBox>(tab, QStringLiteral("mKey_magnifierSize"))->currentText(),
                 QStringLiteral("400*266"));
        ZComboBox* radius = editorOf<ZComboBox>(tab, QStringLiteral("mKey_spotLightRadius"));
        radius->setCurrentIndex(2);
        QCOMPARE(bound.setting.mKey_spotLightRadius, 300);
    }

    void mkeyCheckBoxPicksOneFunction()
    {
        Bound bound;
        bound.setting.mKey_function = 2;
        MKeyTab tab;
        tab.setContext(&bound.context);
        QCOMPARE(checkedFunctions(tab), QStringList{"2"});
        // Checking one box has to uncheck the box for 2 as well as store 7, so both the record and
        // the boxes are compared.
        tab.functionRow(7)->checkBox()->setChecked(true);
        QCOMPARE(bound.setting.mKey_function, 7);
        QCOMPARE(checkedFunctions(tab), QStringList{"7"});
    }

    void mkeyMovesFunctionsInAndOutOfTheList()
    {
        Bound bound;
        // The 11 behind the semicolon must survive every change to the part before it.
        bound.setting.mKey_functions = QStringLiteral("3,2;11");
        MKeyTab tab;
        tab.setContext(&bound.context);
        QAction* voiceTyping = nullptr;
        for (QAction* action : tab.addMenu()->actions()) {
            // An action without data yields 0 here, so it can't be taken for function 7.
            if (action->data().toInt() == 7)
                voiceTyping = action;
        }
        QVERIFY(voiceTyping);
        voiceTyping->trigger();
        QCOMPARE(bound.setting.mKey_functions, QStringLiteral("3,2,7;11"));
        voiceTyping->trigger(); // already there
        QCOMPARE(bound.setting.mKey_functions, QStringLiteral("3,2,7;11"));
        // The row's button takes its function out of the list, and the rest keep their order.
        tab.functionRow(3)->button()->click();
        QCOMPARE(bound.setting.mKey_functions, QStringLiteral("2,7;11"));

        // On appends and Off removes, as the menu and the row button do: Spotlight adds 4 at the
        // end, Laser takes out 2.
        tab.mkeyTab_invokeFunction(ActionType_Spotlight, FunctionFlag_On, QString());
        QCOMPARE(bound.setting.mKey_functions, QStringLiteral("2,7,4;11"));
        tab.mkeyTab_invokeFunction(ActionType_Laser, FunctionFlag_Off, QString());
        QCOMPARE(bound.setting.mKey_functions, QStringLiteral("7,4;11"));

        TestSupport::installLogCollector();
        // Called directly rather than through a signal, so sender() is null. The list must stay as
        // it is and one error line must be logged.
        tab.clickFunction(); // no sender
        QCOMPARE(bound.setting.mKey_functions, QStringLiteral("7,4;11"));
        QCOMPARE(TestSupport::countLines(TestSupport::takeLog(),
                                        QStringLiteral("ERROR in MKeyTab::clickFunction -  没有选中的action或者button")),
                 1);
    }

    void nullContextLeavesTheForm()
    {
        Bound bound;
        bound.setting.asr_identifyLanguage = QStringLiteral("en");
        VoiceTab tab;
        tab.setContext(&bound.context);
        // Unbinding does not reset the editors: the language shown last stays "en" rather than
        // going back to the default "zh".
        tab.setContext(nullptr);
        ZComboBox* language = editorOf<ZComboBox>(tab, QStringLiteral("asr_identifyLanguage"));
        QCOMPARE(language->currentData().toString(), QStringLiteral("en"));
    }
};

CORVANE_TEST_GUI_MAIN(TestPointerTabs)
#include "tst_pointertabs.moc"
