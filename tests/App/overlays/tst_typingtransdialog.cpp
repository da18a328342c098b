/*
 * Drives a translation dialog against the fixture's servers and checks what its two text panes,
 * its kept accumulations and its textSent signal hold after a user's action. A text given to
 * appendText shows in the source pane at once, while its translation arrives later as the target
 * language code, a colon and the text, so checks on translations poll with QTRY_COMPARE. Tests
 * build their own dialog but share one fixture, whose servers and language settings init() puts
 * back before a test starts.
 */
#include "TestMain.h"
#include "TranslationFixture.h"

#include "form/dialog/TypingTransDialog.h"
#include "qui/control/ZComboBox.h"

#include <QFrame>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextEdit>

using namespace TranslationTest;

namespace {

// Both are spelled like the setting fields that init() fills. The dialog takes the names and, as
// the language test shows, a newly picked target language ends up in the field named by the
// second.
const char kFrom[] = "asr_languageAndAccent";
const char kTo[] = "translation_toLanguage";

QString sourcePane(const TypingTransDialog& dialog)
{
    return dialog.form().teText->toPlainText();
}

QString translationPane(const TypingTransDialog& dialog)
{
    return dialog.form().teTranslation->toPlainText();
}

} // namespace

class TestTypingTransDialog : public QObject
{
    Q_OBJECT

private slots:
    // One fixture serves the whole class. The dialogs are locals of the test functions, so they
    // are gone before cleanupTestCase() releases the fixture that gave them their device.
    void initTestCase() { f = std::make_unique<DialogFixture>(); }
    void cleanupTestCase() { f.reset(); }
    void init()
    {
        // Request counts must start from zero, as withoutSettingsNothingIsSent() expects a count
        // of 0 whatever ran before it.
        f->resetServers();
        // The language test changes the target to "jp" in this shared object; without the reset
        // the tests after it would get "jp:" translations.
        f->setting.asr_languageAndAccent = QStringLiteral("zh");
        f->setting.translation_toLanguage = QStringLiteral("en");
    }

    void form()
    {
        TypingTransDialog dialog(f->device(), kFrom, kTo);
        QCOMPARE(dialog.objectName(), QStringLiteral("TypingTransDialog"));
        QVERIFY(dialog.property("canMove").toBool());
        QVERIFY(!dialog.form().cbTranslationLangFrom->isEnabled());
        QCOMPARE(dialog.form().cbTranslationLangTo->currentData().toString(), QStringLiteral("en"));
        QCOMPARE(dialog.form().btnSend->text(), QStringLiteral("发送"));
        QCOMPARE(dialog.form().btnTranslate->text(), QStringLiteral("翻译"));
        dialog.show();
        QVERIFY(dialog.form().fmDialog->isVisible());
        QVERIFY(dialog.form().fmIcon->isHidden());
        QVERIFY(!dialog.testAttribute(Qt::WA_TranslucentBackground));
    }

    void appendedTextsJoinInReplyOrder()
    {
        TypingTransDialog dialog(f->device(), kFrom, kTo);
        dialog.show();
        dialog.appendText(QStringLiteral("slow one."));
        dialog.appendText(QStringLiteral("quick two."));
        dialog.appendText(QStringLiteral("late three."));
        // No polling here: the source pane is filled before appendText() returns, in the order of
        // the calls.
        QCOMPARE(sourcePane(dialog), QStringLiteral("slow one.quick two.late three."));
        // The first text is answered last, so its translation lands at the end: "en:quick two." +
        // "en:late three." + "en:slow one.". Translations are joined as replies arrive and are not
        // put back in source order.
        QTRY_COMPARE(translationPane(dialog), QStringLiteral("en:quick two.en:late three.en:slow one."));
        QCOMPARE(dialog.accumulatedTranslation(), translationPane(dialog));
        // The requests go out together over parallel connections: the service
        // may see them in any order.
        QStringList asked = f->translated();
        asked.sort();
        QCOMPARE(asked, (QStringList{"late three.", "quick two.", "slow one."}));
        QCOMPARE(f->baidu.lastRequest().query.queryItemValue("from"), QStringLiteral("zh"));
    }

    void translateReplacesTheWholeTranslation()
    {
        TypingTransDialog dialog(f->device(), kFrom, kTo);
        dialog.show();
        dialog.appendText(QStringLiteral("first."));
        QTRY_COMPARE(translationPane(dialog), QStringLiteral("en:first."));
        dialog.appendText(QStringLiteral("second."));
        // Two appended texts are translated separately, so the "en:" prefix appears twice; the
        // button below sends the pane as one text and gets one prefix.
        QTRY_COMPARE(translationPane(dialog), QStringLiteral("en:first.en:second."));
        dialog.form().teText->setPlainText(QStringLiteral("edited by hand"));
        dialog.form().btnTranslate->click();
        QTRY_COMPARE(translationPane(dialog), QStringLiteral("en:edited by hand"));
        QCOMPARE(dialog.accumulatedTranslation(), QStringLiteral("en:edited by hand"));
    }

    void languageChangeShowsOnlyTheNewTranslation()
    {
        TypingTransDialog dialog(f->device(), kFrom, kTo);
        dialog.show();
        dialog.appendText(QStringLiteral("a."));
        QTRY_COMPARE(translationPane(dialog), QStringLiteral("en:a."));
        ZComboBox* to = dialog.form().cbTranslationLangTo;
        to->setCurrentIndex(to->findData(QStringLiteral("jp")));
        QCOMPARE(f->setting.translation_toLanguage, QStringLiteral("jp"));
        QTRY_COMPARE(translationPane(dialog), QStringLiteral("jp:a."));
        // Pane and accumulation differ from here on: the pane shows the text translated anew, the
        // accumulation still holds the old result.
        QCOMPARE(dialog.accumulatedTranslation(), QStringLiteral("en:a."));
        // The next final text appends to the kept accumulation.
        dialog.appendText(QStringLiteral("b."));
        // The pane now follows the accumulation, "en:a." plus "jp:b.", so the "jp:a." shown a
        // moment ago is gone.
        QTRY_COMPARE(translationPane(dialog), QStringLiteral("en:a.jp:b."));
    }

    void sendEmitsOnceAndALaterHideNothing_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("later hide by Esc") << true;
        QTest::newRow("later hide by the owner") << false;
    }

    void sendEmitsOnceAndALaterHideNothing()
    {
        QFETCH(bool, byEscape);
        TypingTransDialog dialog(f->device(), kFrom, kTo);
        QSignalSpy sent(&dialog, &TypingTransDialog::textSent);
        dialog.show();
        dialog.appendText(QStringLiteral("send me."));
        QTRY_COMPARE(translationPane(dialog), QStringLiteral("en:send me."));
        dialog.form().btnSend->click();
        QVERIFY(dialog.isHidden());
        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent.at(0).at(0).toString(), QStringLiteral("en:send me."));
        // The flag is down again once the dialog is hidden; the hide further below must not count
        // as a second send.
        QVERIFY(!dialog.sendFlag());

        // Shown again by the next translation typing, hidden without Send.
        dialog.show();
        dialog.appendText(QStringLiteral("not this."));
        // Without "en:send me." in front, this shows that sending also emptied the accumulation.
        QTRY_COMPARE(translationPane(dialog), QStringLiteral("en:not this."));
        if (byEscape)
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            dialog.hide();
        QVERIFY(dialog.isHidden());
        QCOMPARE(sent.count(), 1);
        QVERIFY(translationPane(dialog).isEmpty());
    }

    void sendWithAnEmptyPaneSendsEmpty()
    {
        TypingTransDialog dialog(f->device(), kFrom, kTo);
        QSignalSpy sent(&dialog, &TypingTransDialog::textSent);
        dialog.show();
        dialog.form().btnSend->click();
        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent.at(0).at(0).toString(), QString());
    }

    void closeLeavesBothPanesEmpty()
    {
        TypingTransDialog dialog(f->device(), kFrom, kTo);
        QSignalSpy sent(&dialog, &TypingTransDialog::textSent);
        dialog.show();
        dialog.appendText(QStringLiteral("dropped."));
        QTRY_COMPARE(translationPane(dialog), QStringLiteral("en:dropped."));
        dialog.form().btnClose->click();
        QVERIFY(dialog.isHidden());
        QCOMPARE(sent.count(), 0);
        dialog.show();
        QVERIFY(sourcePane(dialog).isEmpty());
        QVERIFY(translationPane(dialog).isEmpty());
        QVERIFY(dialog.accumulatedSource().isEmpty());
        QVERIFY(dialog.accumulatedTranslation().isEmpty());
    }

    // A reply that arrives once the dialog let go of its text fills nothing:
    // the dialog shows the next use's texts alone.
    void aLateReplyFillsNothing_data()
    {
        QTest::addColumn<QString>("step"); // what happens while "slow one." is translated
        QTest::addColumn<QString>("translation");
        QTest::newRow("closed") << "close"
                                << "en:next.";
        QTest::newRow("closed and shown again") << "close, show"
                                                << "en:next.";
        QTest::newRow("sent") << "send"
                              << "en:next.";
        // The one row where text survives the step: "en:edited." stays and "en:next." is added to
        // it.
        QTest::newRow("the edited pane translated") << "edit, translate"
                                                    << "en:edited.en:next.";
    }
    void aLateReplyFillsNothing()
    {
        QFETCH(QString, step);
        QFETCH(QString, translation);
        TypingTransDialog dialog(f->device(), kFrom, kTo);
        dialog.show();
        f->cloud->clearLog();
        dialog.appendText(QStringLiteral("slow one."));
        if (step.startsWith("close"))
            dialog.form().btnClose->click();
        else if (step == "send")
            dialog.form().btnSend->click();
        if (step.endsWith("show"))
            dialog.show();
        if (step.startsWith("edit")) {
            dialog.form().teText->setPlainText(QStringLiteral("edited."));
            dialog.form().btnTranslate->click();
            QTRY_COMPARE(translationPane(dialog), QStringLiteral("en:edited."));
        }
        // The slow reply has come and gone.
        QTRY_COMPARE(countLines(f->cloud->log(), "BaiduClient::translate"), step.startsWith("edit") ? 2 : 1);
        // Lets queued events run before the checks that nothing changed; such checks could pass
        // too early otherwise.
        QCoreApplication::processEvents();
        if (step == "edit, translate") {
            QCOMPARE(translationPane(dialog), QStringLiteral("en:edited."));
        } else {
            QVERIFY(translationPane(dialog).isEmpty());
            QVERIFY(dialog.accumulatedTranslation().isEmpty());
        }
        dialog.show();
        dialog.appendText(QStringLiteral("next."));
        QTRY_COMPARE(translationPane(dialog), translation);
        QCOMPARE(dialog.accumulatedTranslation(), translation);
    }

    void withoutSettingsNothingIsSent()
    {
        TypingTransDialog dialog(nullptr, kFrom, kTo);
        dialog.appendText(QStringLiteral("nothing"));
        dialog.form().btnTranslate->click();
        // An absence cannot be polled for, so the test gives a wrong request 100 ms to reach the
        // server before counting.
        QTest::qWait(100);
        QCOMPARE(f->baidu.requestCount(), 0);
        // Without a device the text is dropped altogether and does not even reach the source pane.
        QVERIFY(sourcePane(dialog).isEmpty());
    }

private:
    std::unique_ptr<DialogFixture> f;
};

CORVANE_TEST_GUI_MAIN(TestTypingTransDialog)
#include "tst_typingtransdialog.moc"
