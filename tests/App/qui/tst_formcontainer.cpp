/*
 * Checks the form from a single row up to a whole form that edits a settings record. A row creates
 * its parts on demand and offers one of them as its editor; the form collects these editors with
 * their field names. Binding hands a record to the editors, which show its values and write user
 * changes back, and for a record from the settings store the change also reaches its JSON file.
 * Records are declared before the forms that use them, so they outlive the binding. Cases that
 * count log lines first call takeLog() to drop what was logged before.
 */
#include "AppDirScope.h"
#include "FormRecord.h"
#include "LogCollector.h"
#include "TestMain.h"
#include "config/setting/DeviceConfigHelper.h"
#include "config/setting/PointerSetting.h"
#include "device/DeviceContext.h"
#include "qui/control/CustomSliderEx.h"
#include "qui/control/ImageSwitch.h"
#include "qui/control/ZCheckBox.h"
#include "qui/control/ZColorComboBox.h"
#include "qui/control/ZComboBox.h"
#include "qui/ui/FormContainer.h"
#include "qui/ui/FormGroup.h"
#include "qui/ui/FormItem.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// The widgets of the row's part line, left to right.
QList<QWidget*> partsOf(FormItem& row)
{
    QList<QWidget*> parts;
    // findChild() gives null if the row has no such layout; the loop condition then leaves the
    // list empty.
    auto* line = row.findChild<QHBoxLayout*>();
    // A spacer has no widget and would appear as a null entry, so a comparison covers the whole
    // line.
    for (int i = 0; line && i < line->count(); ++i)
        parts << line->itemAt(i)->widget();
    return parts;
}

QJsonObject fileObject(const QString& path)
{
    // A missing or malformed file ends up as an empty object, so the checks on single values fail
    // rather than this call.
    return QJsonDocument::fromJson(TestSupport::readFile(path)).object();
}

} // namespace

// Form rows, groups and containers, down to a settings record saved on disk.
class TestFormContainer : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the other cases, which read the collected log through takeLog().
    void initTestCase() { TestSupport::installLogCollector(QsLogging::TraceLevel); }

    void rowLooksAndGrowsPartsOnce()
    {
        FormItem row;
        QCOMPARE(row.objectName(), QStringLiteral("FormItem"));
        QCOMPARE(row.property("form").toString(), QStringLiteral("formitem"));
        QCOMPARE(row.styleSheet(), QStringLiteral("background: #FFF;"));
        QCOMPARE(row.minimumHeight(), 34);
        QCOMPARE(row.maximumHeight(), 34);
        QCOMPARE(row.cutLine()->lineWidth(), 0);
        row.showCutLine(true);
        // The line is shown and hidden through its width, 1 or 0.
        QCOMPARE(row.cutLine()->lineWidth(), 1);
        QVERIFY(row.cutLine()->isEnabled());

        row.setLabel(QStringLiteral("Size"));
        row.addComboBoxItem(QStringLiteral("small"), 1);
        row.addComboBoxItem(QStringLiteral("large"), 2);
        row.setLabel(QStringLiteral("Size:"));
        row.addButton(QStringLiteral("+"));
        row.addButton(QStringLiteral("-"));
        row.setTip(QStringLiteral("a tip"));
        // Seven calls made four parts: a repeated call reuses the part that exists. A second label
        // text replaces the first, a second combo item is appended, and a second button text is
        // ignored.
        QCOMPARE(partsOf(row), (QList<QWidget*>{row.label(), row.comboBox(), row.button(), row.tip()}));
        QCOMPARE(row.label()->text(), QStringLiteral("Size:"));
        QCOMPARE(row.comboBox()->count(), 2);
        QCOMPARE(row.comboBox()->width(), 150);
        QCOMPARE(row.comboBox()->currentIndex(), 0);
        QCOMPARE(row.button()->text(), QStringLiteral("+"));
        QCOMPARE(row.button()->size(), QSize(40, 25));
    }

    void comboRowNeedsMatchingValues()
    {
        FormItem row;
        // Three captions against two values cannot be paired, so the combo box is made but stays
        // empty.
        row.setComboBox(QStringLiteral("Size"), {"s", "m", "l"}, {1, 2});
        QVERIFY(row.comboBox());
        QCOMPARE(row.comboBox()->count(), 0);
        QCOMPARE(row.comboBox()->maximumWidth(), 220);
        // Lists of equal length fill the same combo box afterwards.
        row.setComboItems({"s", "m"}, {1, 2});
        QCOMPARE(row.comboBox()->count(), 2);
    }

    void rowHeights()
    {
        FormContainer form;
        FormItem* plain = form.addSwitchItem(QStringLiteral("On"), &form, {"enabled"});
        // The height passed in, 60, becomes both minimum and maximum, in place of the usual 34.
        FormItem* described = form.addDescribedSwitchItem(
            QStringLiteral("Title"), QStringLiteral("<b>not bold</b>"), 60, &form, {"enabled"});
        FormItem* text = FormContainer::createTextItem(QStringLiteral("<b>hint</b>"), &form);
        QCOMPARE(plain->maximumHeight(), 34);
        QCOMPARE(described->minimumHeight(), 60);
        QCOMPARE(described->maximumHeight(), 60);
        QCOMPARE(described->imageSwitch()->size(), QSize(40, 22));
        // The description is text, not markup.
        QCOMPARE(described->browser()->toPlainText().trimmed(), QStringLiteral("Title\n<b>not bold</b>"));
        QCOMPARE(text->maximumHeight(), 48);
        // Here the tags are read as markup and vanish from the plain text, unlike in the described
        // row above.
        QCOMPARE(text->browser()->toPlainText(), QStringLiteral("hint"));
        QCOMPARE(form.widgets().size(), 2); // the text row has no editor
    }

    void bindingPicksTheRowEditor()
    {
        FormRecord record;
        FormItem row;
        row.setCheckBox(QStringLiteral("On"), Qt::Checked);
        row.addSwitch();
        // With both parts present the check box is preferred to the switch.
        QCOMPARE(row.boundWidget(), static_cast<IZWidget*>(row.checkBox()));
        row.addComboBoxItem(QStringLiteral("x"), 1);
        // The combo box outranks the check box. Only the preferred part gets the record, which is
        // why the check box stays empty below.
        QCOMPARE(row.boundWidget(), static_cast<IZWidget*>(row.comboBox()));
        row.bindData(&record);
        QCOMPARE(row.comboBox()->datas().size(), 1);
        QVERIFY(row.checkBox()->isEmpty());

        FormItem bare;
        QVERIFY(!bare.boundWidget());
        // A row without an editor has nothing to bind; the case passes if the call simply returns.
        bare.bindData(&record);
    }

    void frontCheckBoxReportsUnlessSilenced()
    {
        FormItem row;
        row.setCheckBox(QStringLiteral("Laser"), Qt::Unchecked);
        row.setCheckBox(QStringLiteral("Other"), Qt::Checked); // made once
        QCOMPARE(row.checkBox()->text(), QStringLiteral("Laser"));
        QSignalSpy front(&row, &FormItem::frontCheckedChanged);
        // The second argument decides whether the signal is sent; the box changes either way.
        row.setCheckState(Qt::Checked, false);
        QCOMPARE(front.count(), 0);
        QVERIFY(row.checkBox()->isChecked());
        row.setCheckState(Qt::Unchecked, true);
        QCOMPARE(front.count(), 1);
        QCOMPARE(front.at(0).at(0).toInt(), int(Qt::Unchecked));
        // A click by the user is reported as well, taking the count from 1 to 2.
        row.checkBox()->click();
        QCOMPARE(front.count(), 2);

        FormItem none;
        // There is no check box to set, and the call must cope with that.
        none.setCheckState(Qt::Checked, true);
    }

    void sliderRowRelaysSteps()
    {
        // Drops lines from earlier cases so that the count at the end covers this row alone.
        TestSupport::takeLog();
        FormItem row;
        row.addSlider();
        QSignalSpy values(&row, &FormItem::sliderSetValue);
        QCOMPARE(row.slider()->slider()->maximum(), 3);
        QCOMPARE(row.slider()->maximumHeight(), 70);
        // The row gives up its usual height of 34 and takes that of the slider.
        QCOMPARE(row.maximumHeight(), 70);
        row.slider()->slider()->setValue(3);
        QCOMPARE(values.count(), 1);
        // The signal carries the value assigned to the step, not the step itself: position 3 is
        // sent as 1600.
        QCOMPARE(values.at(0).at(0).toInt(), 1600);
        QCOMPARE(TestSupport::countLines(TestSupport::takeLog(), "Failed to setSliderScaleRange"), 0);
    }

    void groupListsRows()
    {
        FormGroup group;
        QCOMPARE(group.objectName(), QStringLiteral("FormGroup"));
        QCOMPARE(group.verticalLayout()->objectName(), QStringLiteral("verticalLayout"));
        QCOMPARE(group.verticalLayout()->spacing(), 2);
        QCOMPARE(group.verticalLayout()->sizeConstraint(), QLayout::SetMinimumSize);

        FormItem* row = group.addComboBoxRow(QStringLiteral("Ratio"), {"1.0", "2.0"}, {1.0, 2.0});
        // A plain label joins the layout but is no editor, so widgets() still counts one.
        group.addWidget(new QLabel(QStringLiteral("plain")));
        // The title is set last yet goes in at index 0, which moves the row to index 1.
        group.setTitle(QStringLiteral("Magnifier"));
        QCOMPARE(group.verticalLayout()->itemAt(0)->widget()->objectName(), QStringLiteral("lbTitle"));
        QCOMPARE(group.verticalLayout()->itemAt(1)->widget(), row);
        QCOMPARE(group.widgets().size(), 1);
        // This way of adding a row takes no field names, so the editor is listed without fields.
        QVERIFY(group.widgets().at(0)->fields().isEmpty());
        QCOMPARE(row->comboBox()->count(), 2);
    }

    void destroyedRowLeavesTheForm()
    {
        FormRecord record;
        FormContainer form;
        QWidget elsewhere;
        // The row's parent is another widget, so the form lists an editor whose lifetime it does
        // not control.
        FormItem* row = form.addCheckBoxItem(QStringLiteral("On"), Qt::Unchecked, &elsewhere, {"enabled"});
        form.addCheckBoxItem(QStringLiteral("Also"), Qt::Unchecked, &form, {"enabled"});
        QCOMPARE(form.widgets().size(), 2);
        delete row;
        QCOMPARE(form.widgets().size(), 1);
        // Binding and refreshing walk the list of editors, which would reach the destroyed check
        // box had it not been taken out.
        form.addData(&record, true);
        // Set directly on the record, so the check box can only learn of it through refresh().
        record.enabled = true;
        form.refresh();
        QVERIFY(form.findChild<ZCheckBox*>()->isChecked());
    }

    void formBindsTheSettingsOfADevice()
    {
        PointerSetting settings;
        settings.mKey_magnifierSize = QStringLiteral("400*266");
        DeviceContext device;
        device.settings = &settings;

        FormContainer form;
        FormItem* size =
            form.addComboBoxItem(QStringLiteral("放大镜"), {"300*200", "400*266", "600*400"},
                                 {"300*200", "400*266", "600*400"}, &form, {"mKey_magnifierSize"});
        // The bound record is returned; the context supplies it through its settings pointer.
        QCOMPARE(form.bindContext(&device), static_cast<BaseSetting*>(&settings));
        QCOMPARE(size->comboBox()->currentIndex(), 1);
        // Changing the index writes the matching value to the record at once, without a separate
        // save: index 2 is "600*400".
        size->comboBox()->setCurrentIndex(2);
        QCOMPARE(settings.mKey_magnifierSize, QStringLiteral("600*400"));

        // No context: nothing changes; a context without settings keeps the record too.
        QVERIFY(!form.bindContext(nullptr));
        // This context has no settings assigned, so there is no record to bind.
        DeviceContext bare;
        QVERIFY(!form.bindContext(&bare));
        QCOMPARE(size->comboBox()->datas().value(0), static_cast<DataCore*>(&settings));
        QCOMPARE(size->comboBox()->currentIndex(), 2);
    }

    void formEditsAndSavesASettingsRecord()
    {
        TestSupport::AppDirScope dir;
        // The folder has to exist before the file is written into it, and the file before the
        // store loads it.
        dir.makeDir("/config/setting");
        const QString path = DeviceConfigHelper::settingFilePath(QStringLiteral("ptr1"));
        QVERIFY(TestSupport::writeFile(path, R"({"key":"ptr1","deviceName":"pointer",
            "subtitle_identifyLanguage":"en","subtitle_ui_disable":true,"subtitle_ui_identify_disable":false,
            "subtitle_ui_bakColor":"#0000ff","subtitle_ui_fontSize":30})"));
        DeviceConfigHelper* store = DeviceConfigHelper::instance();
        // The store is shared by the whole process, so it is emptied before it reads this case's
        // folder.
        store->resetForTesting();
        store->loadSettings();

        FormContainer form;
        FormItem* language = form.addComboBoxItem(QStringLiteral("识别语言"), {"中文", "英文"}, {"cn", "en"},
                                                  &form, {"subtitle_identifyLanguage"});
        FormItem* subtitles = form.addSwitchItem(QStringLiteral("字幕关闭"), &form, {"subtitle_ui_disable"});
        FormItem* translation =
            form.addDescribedSwitchItem(QStringLiteral("翻译关闭"), QStringLiteral("只显示识别结果"), 60,
                                        &form, {"subtitle_ui_identify_disable"});
        FormItem* background =
            form.addColorComboBoxItem(QStringLiteral("背景色"), &form, {"subtitle_ui_bakColor"});
        FormItem* fontSize = form.addComboBoxItem(QStringLiteral("字号"), {"小", "中", "大"}, {18, 24, 30},
                                                  &form, {"subtitle_ui_fontSize"});

        // The cast gives null both when nothing was bound and when the record is of another type;
        // the next check catches either.
        auto* record = dynamic_cast<PointerSetting*>(form.bindSetting(QStringLiteral("ptr1")));
        QVERIFY(record);
        // The stored "en" is the second value, so the second caption is shown.
        QCOMPARE(language->comboBox()->currentText(), QStringLiteral("英文"));
        QVERIFY(subtitles->imageSwitch()->isChecked());
        QVERIFY(!translation->imageSwitch()->isChecked());
        QCOMPARE(background->colorComboBox()->currentText(), QStringLiteral("蓝"));
        QCOMPARE(fontSize->comboBox()->currentText(), QStringLiteral("大"));
        // Filling the editors changes their values too, and that must not come back as an edit, or
        // the state would no longer be loaded.
        QCOMPARE(record->state(), int(DataCore::StateLoaded)); // showing writes nothing

        // What the user does reaches the record and its file at once.
        language->comboBox()->setCurrentIndex(0);
        // A real click flips the switch, so the stored true becomes false; the next one goes from
        // false to true.
        QTest::mouseClick(subtitles->imageSwitch(), Qt::LeftButton);
        QTest::mouseClick(translation->imageSwitch(), Qt::LeftButton);
        background->colorComboBox()->setCurrentIndex(5);
        fontSize->comboBox()->setCurrentIndex(0);
        QCOMPARE(record->subtitle_identifyLanguage, QStringLiteral("cn"));
        QCOMPARE(record->subtitle_ui_fontSize, 18);

        // Read back without any save call in between, so the edits themselves must have written
        // the file.
        const QJsonObject saved = fileObject(path);
        QCOMPARE(saved.value("key").toString(), QStringLiteral("ptr1"));
        QCOMPARE(saved.value("subtitle_identifyLanguage").toString(), QStringLiteral("cn"));
        // The fallback is the opposite of the expected value, so a missing key fails here instead
        // of passing by default.
        QCOMPARE(saved.value("subtitle_ui_disable").toBool(true), false);
        QCOMPARE(saved.value("subtitle_ui_identify_disable").toBool(false), true);
        QCOMPARE(saved.value("subtitle_ui_bakColor").toString(), QStringLiteral("#ff0000"));
        QCOMPARE(saved.value("subtitle_ui_fontSize").toInt(), 18);

        // A key the store lacks binds nothing: the form keeps its record.
        TestSupport::takeLog();
        QVERIFY(!form.bindSetting(QStringLiteral("unknown")));
        QVERIFY(TestSupport::countLines(TestSupport::takeLog(), "没有setting") > 0);
        QCOMPARE(language->comboBox()->datas().value(0), static_cast<DataCore*>(record));
        // The refused binding leaves the display alone too: it still shows the choice made above.
        QCOMPARE(language->comboBox()->currentText(), QStringLiteral("中文"));

        // The store outlives the case, so the record loaded here is not left in it.
        store->resetForTesting();
    }
};

CORVANE_TEST_GUI_MAIN(TestFormContainer)
#include "tst_formcontainer.moc"
