// The program and firmware upgrade dialogs offscreen, with recording download
// services, a recording main window and scripted confirmation answers: the
// two button tables, a mandatory offer that cannot be closed, ignored or
// stopped without confirmation, the ignore lists in the settings file and the
// firmware dialog's end at 100 percent.
#include "DialogFixture.h"
#include "TestMain.h"

#include "form/dialog/UpgradeDialog.h"
#include "qui/ui/QUIHelper.h"

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

#include <memory>

using namespace DialogTest;

namespace {

// The dialog's two refusals. A refused close shows the first text and a refused ignore the second,
// and mandatoryStaysOpen() compares them character for character, so a change of wording in the
// dialog has to be repeated here.
const QString kMajorUpgrade = "最新版本有重大升级, 更新之前无法使用, 请更新最新版本";
const QString kCannotIgnore = "最新版本有重大升级, 无法忽略, 请更新最新版本";

// Counts the calls into the download service. The service lambdas hold a reference to it, so a
// test declares its Calls before the dialog, which is then destroyed first.
struct Calls
{
    int downloads = 0;
    int stops = 0;
};

// Returns a dialog of type D already on screen, with its service set and the offer filled in. The
// offer goes in before show() because Qt applies a changed window modality only when a window is
// next shown.
template <typename D> std::unique_ptr<D> offer(Calls& calls, bool mandatory, const QString& version = "1.2.3")
{
    auto dialog = std::make_unique<D>();
    dialog->setDownloadService({[&calls] { ++calls.downloads; }, [&calls] { ++calls.stops; }});
    dialog->setNewVersion(version, mandatory, "title", "notes");
    dialog->show();
    return dialog;
}

// Which of upgrade, ignore, hide and stop are shown.
QString buttons(const BaseUpgradeDialog& dialog)
{
    const UpgradeDialogForm& f = dialog.form();
    QString shown;
    // isHidden() reads the button's own state, so the answer does not depend on the dialog being
    // visible. The order is fixed: a fresh offer reads "xx--" and a running program download
    // "--xx".
    for (QPushButton* b : {f.btnUpgrade, f.btnIgnore, f.btnHide, f.btnStop})
        shown += b->isHidden() ? '-' : 'x';
    return shown;
}

} // namespace

// One message box handler and one main window serve the whole run, while init() gives each test
// function and data row a new settings folder and empty records.
class TestUpgradeDialogs : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AppFolder> app;
    std::unique_ptr<RecordingMainWindow> window;
    QStringList confirmTexts;
    // What the next confirmation answers. init() does not reset it, so a test that depends on the
    // answer sets it first, as mandatoryStop() does.
    int confirmAnswer = QMessageBox::No;

private slots:
    void initTestCase()
    {
        // Stands in for the modal box, which would block the test waiting for a click. The lambda
        // captures this, so cleanupTestCase() takes it out again before the test object goes.
        QUIHelper::setMessageBoxHandler([this](const QString& text, int) {
            confirmTexts << text;
            return confirmAnswer;
        });
        window = std::make_unique<RecordingMainWindow>();
    }
    void cleanupTestCase() { QUIHelper::setMessageBoxHandler(nullptr); }
    void init()
    {
        app.reset(); // its folder scope ends before the next begins
        app = std::make_unique<AppFolder>();
        // A toast left by an earlier row would upset the tests that expect an empty toast text,
        // such as nonMandatoryCloses().
        hideToast();
        confirmTexts.clear();
        window->quitCalls = 0;
    }

    void offerShown()
    {
        Calls calls;
        auto dialog = offer<UpgradeDialog>(calls, false);
        QCOMPARE(dialog->windowTitle(), QString("软件更新"));
        QCOMPARE(dialog->form().lbNewVersion->text(), QString("发现新版本1.2.3"));
        QCOMPARE(dialog->form().lbUpgradeContent->text(), QString("notes"));
        QVERIFY(dialog->form().pbDownload->isHidden());
        QCOMPARE(buttons(*dialog), QString("xx--"));
        QCOMPARE(dialog->windowModality(), Qt::NonModal);
        QVERIFY(!dialog->windowFlags().testFlag(Qt::WindowContextHelpButtonHint));

        auto firmware = offer<FirmwareUpgradeDialog>(calls, false);
        QCOMPARE(firmware->windowTitle(), QString("固件更新"));
        auto mandatory = offer<UpgradeDialog>(calls, true);
        // Application modal blocks input to the program's other windows. The optional offer above
        // is non-modal and leaves them usable.
        QCOMPARE(mandatory->windowModality(), Qt::ApplicationModal);
    }

    // The upgrade button starts the download; only the program dialog shows
    // the hide and stop buttons then.
    void upgradeButton()
    {
        Calls calls;
        auto program = offer<UpgradeDialog>(calls, false);
        program->form().btnUpgrade->click();
        QCOMPARE(buttons(*program), QString("--xx"));
        QCOMPARE(calls.downloads, 1);
        program->setDownloadProgress(99);
        QVERIFY(!program->form().pbDownload->isHidden());
        // 99 is the last step short of the end, so the bar must be shown and the value kept as
        // given.
        QCOMPARE(program->progress(), 99);

        auto firmware = offer<FirmwareUpgradeDialog>(calls, false);
        firmware->form().btnUpgrade->click();
        QCOMPARE(buttons(*firmware), QString("----"));
        // Both dialogs report into the same Calls, so 2 is one download from each.
        QCOMPARE(calls.downloads, 2);
    }

    void hideButtonHidesEvenMandatory()
    {
        Calls calls;
        auto dialog = offer<UpgradeDialog>(calls, true);
        dialog->form().btnUpgrade->click();
        dialog->form().btnHide->click();
        QVERIFY(!dialog->isVisible());
        // Hiding is not refused as closing is, and it leaves the download running: the stop
        // callback is not called.
        QCOMPARE(calls.stops, 0);
    }

    void mandatoryStaysOpen_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("toast");
        QTest::newRow("Esc") << "esc" << kMajorUpgrade;
        QTest::newRow("close button") << "close" << kMajorUpgrade;
        QTest::newRow("ignore") << "ignore" << kCannotIgnore;
    }
    void mandatoryStaysOpen()
    {
        QFETCH(QString, how);
        QFETCH(QString, toast);
        Calls calls;
        auto dialog = offer<UpgradeDialog>(calls, true);
        // Three separate ways out. Esc reaches QDialog::reject() without a close event, whereas
        // close() sends one and returns false when the dialog ignores it, so refusing one does not
        // refuse the other.
        if (how == "esc")
            QTest::keyClick(dialog.get(), Qt::Key_Escape);
        else if (how == "close")
            QVERIFY(!dialog->close());
        else
            dialog->form().btnIgnore->click();
        QVERIFY(dialog->isVisible());
        QCOMPARE(toastText(), toast);
        QCOMPARE(toastColour(), kWarningColour);
        // A refused ignore must leave nothing in the settings, or the mandatory version would be
        // on the ignore list at a later check.
        QCOMPARE(app->iniValue("UserSetting", "IgnoreVersions"), QString("<absent>"));
    }

    void nonMandatoryCloses()
    {
        Calls calls;
        auto dialog = offer<UpgradeDialog>(calls, false);
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        QVERIFY(!dialog->isVisible());
        // The same key that a mandatory offer refuses closes this one, and without a warning.
        QCOMPARE(toastText(), QString());
    }

    void mandatoryStop_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("No") << int(QMessageBox::No);
        QTest::newRow("Yes") << int(QMessageBox::Yes);
    }
    void mandatoryStop()
    {
        QFETCH(int, answer);
        confirmAnswer = answer;
        Calls calls;
        auto dialog = offer<UpgradeDialog>(calls, true);
        dialog->form().btnUpgrade->click();
        dialog->form().btnStop->click();
        QCOMPARE(confirmTexts,
                 QStringList{"<font color='red'>版本有重大更新,<br> 不更新的情况下无法使用!</font>"});
        // With Yes the download is stopped once and the program quits later. With No nothing is
        // stopped and the dialog stays in its downloading state.
        const bool yes = answer == QMessageBox::Yes;
        QCOMPARE(calls.stops, yes ? 1 : 0);
        QCOMPARE(window->quitCalls, 0);
        // The quit is delayed: it must not have come after 300 ms and must have come once by 700
        // ms, the sum of both waits. Waiting it out also keeps it from being counted in the next
        // test.
        QTest::qWait(300);
        QCOMPARE(window->quitCalls, 0);
        QTest::qWait(400);
        QCOMPARE(window->quitCalls, yes ? 1 : 0);
        if (!yes) {
            QVERIFY(dialog->isVisible());
            QCOMPARE(buttons(*dialog), QString("--xx"));
        }
    }

    void nonMandatoryStopAsksNothing()
    {
        Calls calls;
        auto dialog = offer<UpgradeDialog>(calls, false);
        dialog->form().btnUpgrade->click();
        dialog->form().btnStop->click();
        QCOMPARE(calls.stops, 1);
        QVERIFY(confirmTexts.isEmpty());
        // Leaves time for a delayed quit like the one after a confirmed mandatory stop. None may
        // come here.
        QTest::qWait(600);
        QCOMPARE(window->quitCalls, 0);
    }

    void ignoreProgramVersion_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("stored");
        // The list is a run of bracketed versions and a new one is appended, so "[1.0.0]" becomes
        // "[1.0.0][1.2.3]". An empty version adds nothing, not even an empty pair of brackets.
        QTest::newRow("a version") << "1.2.3"
                                   << "[1.0.0][1.2.3]";
        QTest::newRow("no version") << ""
                                    << "[1.0.0]";
    }
    void ignoreProgramVersion()
    {
        QFETCH(QString, version);
        QFETCH(QString, stored);
        app.reset(); // its folder scope ends before the next begins
        // init() has already made a folder without this entry, so it is replaced by one whose
        // settings start with a version on the list.
        app = std::make_unique<AppFolder>(QVariantMap{{"UserSetting/IgnoreVersions", "[1.0.0]"}});
        Calls calls;
        auto dialog = offer<UpgradeDialog>(calls, false, version);
        dialog->form().btnIgnore->click();
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QCOMPARE(app->iniValue("UserSetting", "IgnoreVersions"), stored);
    }

    void ignoreFirmware()
    {
        Calls calls;
        // The offer is mandatory, yet the firmware dialog lets it be ignored without a toast. It
        // stores a plain flag and no version.
        auto dialog = offer<FirmwareUpgradeDialog>(calls, true);
        dialog->form().btnIgnore->click();
        QVERIFY(!dialog->isVisible());
        QCOMPARE(app->iniValue("UserSetting", "IgnoreFirmwareUpgrade"), QString("true"));
        QCOMPARE(toastText(), QString());
    }

    void firmwareProgress()
    {
        Calls calls;
        auto dialog = offer<FirmwareUpgradeDialog>(calls, false);
        dialog->setUpgradeProgress(99);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->progress(), 99);
        // Reaching 100 closes the dialog as accepted, which sets a finished upgrade apart from an
        // ignored offer, whose result is Rejected. At 99 it is still open.
        dialog->setUpgradeProgress(100);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
    }

    void firmwareMessageTip()
    {
        Calls calls;
        auto dialog = offer<FirmwareUpgradeDialog>(calls, false);
        // An empty tip is still a tip: it replaces the "notes" of the offer with nothing and turns
        // the label red like any other.
        dialog->setMessageTip("");
        QCOMPARE(dialog->form().lbUpgradeContent->text(), QString());
        QCOMPARE(dialog->form().lbUpgradeContent->styleSheet(), QString("color:red"));
        dialog->setMessageTip("固件下载失败");
        QCOMPARE(dialog->messageTip(), QString("固件下载失败"));
        QCOMPARE(dialog->form().lbUpgradeContent->styleSheet(), QString("color:red"));
    }
};

CORVANE_TEST_GUI_MAIN(TestUpgradeDialogs)
#include "tst_upgradedialogs.moc"
