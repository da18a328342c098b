/*
 * Drives the translation dialog through its form, against the fixture's servers and sound output,
 * and checks what was requested, shown, stored and played. One DialogFixture serves the whole
 * class; init() resets servers, settings and the toast before each test, so a test states just the
 * values it changes. Mode 0 is the selected-text dialog and mode 1 the screenshot dialog, and each
 * reads and writes its languages under the setting keys given to its constructor. The last tests
 * run the opacity fade, and wait for it to end before its target is destroyed.
 */
#include "SignalRecorder.h"
#include "TestMain.h"
#include "ThreadSync.h"
#include "TranslationFixture.h"

#include "form/dialog/TranslationDialog.h"
#include "form/dialog/TranslationDialogEffect.h"
#include "form/floating/GetwordTranslateImpl.h"
#include "qui/control/AnimationButton.h"
#include "qui/control/ClickableLabel.h"
#include "qui/control/Toast.h"
#include "qui/control/ZComboBox.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextEdit>
#include <QToolButton>
#include <QWindow>

using namespace TranslationTest;

namespace {

// These are names of settings, not languages: the dialog looks up the current value under the key
// and stores a new choice there.
const char kFrom[] = "getword_tranFromLanguage";
const char kTo[] = "getword_tranToLanguage";

// Gives an empty text while the toast is hidden, so comparing with a message also proves that the
// toast is visible.
QString toastText()
{
    ToastDlg* dlg = Toast::instance()->dialog();
    return dlg->isVisible() ? dlg->text() : QString();
}

// A translation that came back: the pane shows "<to>:<source>".
bool translatedTo(TranslationDialog& dialog, const QString& to)
{
    // For the source "hello" and the target "en" the pane must read "en:hello", so a result left
    // from another text or language does not count.
    return dialog.form().teTranslation->toPlainText() == to + QLatin1Char(':') + dialog.form().teText->toPlainText();
}

// The source text translated with the dialog's settings, waited for.
bool translateSource(TranslationDialog& dialog, const QString& source)
{
    dialog.setSourceText(source);
    // Empty arguments leave the languages to the dialog's settings. init() sets the target to
    // "en", which the wait below relies on.
    dialog.toTranslateText(QString(), QString());
    // False after the default timeout of qWaitFor(), five seconds; callers have to check the
    // result.
    return QTest::qWaitFor([&] { return translatedTo(dialog, QStringLiteral("en")); });
}

} // namespace

class TestTranslationDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { f = std::make_unique<DialogFixture>(); }
    // Released while the test run is still going on, rather than with the test object itself.
    void cleanupTestCase() { f.reset(); }
    void init()
    {
        f->resetServers();
        f->setting.getword_tranFromLanguage = QStringLiteral("auto");
        f->setting.getword_tranToLanguage = QStringLiteral("en");
        f->setting.snapshot_ocrLanguage = QStringLiteral("auto");
        f->setting.snapshot_tranToLanguage = QStringLiteral("en");
        f->setting.translation_fontSize = 9;
        // Tests that need a playback to last set their own duration.
        f->setPlayMs(0);
        // The toast is shared by the whole process: a message left visible by one test would be
        // read by the next.
        Toast::instance()->setSuppressed(false);
        Toast::instance()->dialog()->hide();
    }

    // Opening the dialog and refreshing its languages selects what the settings hold, but neither
    // sends a translation nor changes the setting.
    void configuredLanguagesSelectedWithoutRequest()
    {
        f->setting.getword_tranToLanguage = QStringLiteral("jp");
        TranslationDialog dialog(0, f->device(), kFrom, kTo);
        QCOMPARE(dialog.objectName(), QStringLiteral("TranslationDialog"));
        QCOMPARE(dialog.form().cbTranslationLangTo->currentData().toString(), QStringLiteral("jp"));
        // For selected text the source combo has the single entry "auto"; the screenshot dialog
        // offers more.
        QCOMPARE(dialog.form().cbTranslationLangFrom->count(), 1);
        QCOMPARE(dialog.form().cbTranslationLangFrom->currentData().toString(), QStringLiteral("auto"));
        QVERIFY(dialog.form().fmDialog->isHidden()); // collapsed to the icon
        f->setting.getword_tranToLanguage = QStringLiteral("de");
        dialog.updateTranLangTitle();
        QCOMPARE(dialog.form().cbTranslationLangTo->currentData().toString(), QStringLiteral("de"));
        QCOMPARE(f->setting.getword_tranToLanguage, QStringLiteral("de"));
        // A request would go out asynchronously, so events run for a while before the count is
        // trusted to be 0.
        QTest::qWait(100);
        QCOMPARE(f->baidu.requestCount(), 0);
    }

    // A stored language without an item in the combo is passed over: the selection stays on "en"
    // instead of becoming empty.
    void valueNotAmongTheItemsLeavesTheCombo()
    {
        TranslationDialog dialog(0, f->device(), kFrom, kTo);
        QCOMPARE(dialog.form().cbTranslationLangTo->currentData().toString(), QStringLiteral("en"));
        f->setting.getword_tranToLanguage = QStringLiteral("xx");
        dialog.updateTranLangTitle();
        QCOMPARE(dialog.form().cbTranslationLangTo->currentData().toString(), QStringLiteral("en"));
        QTest::qWait(100);
        QCOMPARE(f->baidu.requestCount(), 0);
    }

    void targetChange_data()
    {
        QTest::addColumn<int>("mode");
        // How many reSnapShotTranslation signals one change of the target must cause.
        QTest::addColumn<int>("resnaps");
        QTest::newRow("selected text") << 0 << 0;
        QTest::newRow("screenshot") << 1 << 1;
    }

    // Picking a target stores it under the dialog's own key and translates the present text again.
    // In screenshot mode it also asks for a new capture.
    void targetChange()
    {
        QFETCH(int, mode);
        QFETCH(int, resnaps);
        const QString toKey = mode == 1 ? QStringLiteral("snapshot_tranToLanguage") : QString::fromLatin1(kTo);
        const QString fromKey = mode == 1 ? QStringLiteral("snapshot_ocrLanguage") : QString::fromLatin1(kFrom);
        TranslationDialog dialog(mode, f->device(), fromKey, toKey);
        QSignalSpy again(&dialog, &TranslationDialog::reSnapShotTranslation);
        dialog.setSourceText(QStringLiteral("你好"));
        ZComboBox* to = dialog.form().cbTranslationLangTo;
        to->setCurrentIndex(to->findData(QStringLiteral("jp")));
        QCOMPARE(again.count(), resnaps);
        QCOMPARE(f->setting.getValue(toKey).toString(), QStringLiteral("jp"));
        QTRY_VERIFY(translatedTo(dialog, QStringLiteral("jp")));
        // One choice in the combo must send the text once, not once for each thing that reacts to
        // it.
        QCOMPARE(f->translated(), QStringList{QStringLiteral("你好")});
        QCOMPARE(dialog.resultTo(), QStringLiteral("jp"));
        // The source setting is "auto", so "zh" can only come from the translation's result.
        QCOMPARE(dialog.resultFrom(), QStringLiteral("zh"));
        if (mode == 1) {
            // The source combo holds the OCR languages; its change does not capture again.
            ZComboBox* from = dialog.form().cbTranslationLangFrom;
            QVERIFY(from->count() > 1);
            // Takes an index other than the current one, since setting the same index again would
            // emit no change.
            from->setCurrentIndex(from->currentIndex() == 0 ? 1 : 0);
            QCOMPARE(again.count(), 1);
            QCOMPARE(f->setting.snapshot_ocrLanguage, from->currentData().toString());
            // The new source language still leads to a translation: this is the second request,
            // after the one for the target.
            QVERIFY(f->baidu.waitForRequests(2));
        }
    }

    // Only the left button opens the dialog from its icon, and opening it starts the translation
    // by itself: the test never calls toTranslateText().
    void iconClickExpandsAndTranslates()
    {
        TranslationDialog dialog(0, f->device(), kFrom, kTo);
        dialog.setSourceText(QStringLiteral("selected"));
        dialog.setTranslatedText(QString());
        dialog.show();
        // Collapsed, the window is 50 x 100; after the click it is 650 wide.
        QCOMPARE(dialog.size(), QSize(50, 100));
        ClickableLabel* icon = dialog.form().lbToTranslate;
        QTest::mouseClick(icon, Qt::RightButton);
        // Leaves time for a wrong reaction to the right button to show.
        QTest::qWait(50);
        QVERIFY(dialog.form().fmDialog->isHidden());
        QTest::mouseClick(icon, Qt::LeftButton);
        QVERIFY(dialog.form().fmDialog->isVisible());
        QCOMPARE(dialog.width(), 650);
        QTRY_VERIFY(translatedTo(dialog, QStringLiteral("en")));
        dialog.form().btnClose->click();
        QVERIFY(dialog.isHidden());
    }

    // A failed translation puts the error, here with code 54003, into the result pane and leaves
    // resultTo() empty. Play then has no language to speak in, so it shows a toast and the button
    // stays idle.
    void errorTextTakesTheResultsPlace()
    {
        TranslationDialog dialog(1, f->device(), QStringLiteral("snapshot_ocrLanguage"),
                                 QStringLiteral("snapshot_tranToLanguage"));
        dialog.setIconHidden(true);
        dialog.setCollapsed(false);
        dialog.setSourceText(QStringLiteral("fail"));
        dialog.toTranslateText(QString(), QString());
        QTRY_VERIFY(dialog.form().teTranslation->toPlainText().contains(QStringLiteral("54003")));
        QVERIFY(dialog.resultTo().isEmpty());
        // No speech for a result without a language.
        dialog.form().btnPlay->click();
        QCOMPARE(toastText(), QStringLiteral("当前翻译语言不支持播报"));
        QVERIFY(!dialog.form().btnPlay->isWorking());
    }

    // With a null context the dialog logs a message and sends nothing, even though both languages
    // are given in the call.
    void withoutContextNothingIsSent()
    {
        TranslationDialog dialog(0, nullptr, kFrom, kTo);
        // Cleared after the dialog is built, so the message found below belongs to the translation
        // call.
        f->cloud->clearLog();
        dialog.setSourceText(QStringLiteral("text"));
        dialog.toTranslateText(QStringLiteral("auto"), QStringLiteral("en"));
        QVERIFY(f->cloud->logged(QStringLiteral("Not context is set!!")));
        QTest::qWait(100);
        QCOMPARE(f->baidu.requestCount(), 0);
    }

    // A size picked in the menu is stored and reaches both panes at once, without touching their
    // texts.
    void fontSizeIsStoredAndApplied()
    {
        TranslationDialog dialog(0, f->device(), kFrom, kTo);
        dialog.setSourceText(QStringLiteral("source"));
        dialog.setTranslatedText(QStringLiteral("translation"));
        const QList<QAction*> actions = dialog.form().btnTextSize->menu()->actions();
        QCOMPARE(actions.size(), 3);
        QCOMPARE(actions.at(1)->text(), QStringLiteral("中"));
        actions.at(1)->trigger();
        QCOMPARE(f->setting.translation_fontSize, 12);
        for (QTextEdit* edit : {dialog.form().teText, dialog.form().teTranslation})
            QCOMPARE(edit->font().pointSize(), 12);
        QCOMPARE(dialog.form().teText->toPlainText(), QStringLiteral("source"));
        QCOMPARE(dialog.form().teTranslation->toPlainText(), QStringLiteral("translation"));

        // Changed behind the dialog's back: the new size takes effect when refresh() reads the
        // setting.
        f->setting.translation_fontSize = 14;
        dialog.refresh();
        QCOMPARE(dialog.form().teTranslation->font().pointSize(), 14);
    }

    // Each button copies its own pane. The two texts differ, so the second check cannot pass on
    // what the first copy left on the clipboard.
    void copyPutsThePaneOnTheClipboard()
    {
        TranslationDialog dialog(0, f->device(), kFrom, kTo);
        dialog.setSourceText(QStringLiteral("原文"));
        dialog.setTranslatedText(QStringLiteral("the translation"));
        dialog.form().btnCopy->click();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("the translation"));
        QCOMPARE(toastText(), QStringLiteral("复制成功"));
        dialog.form().btnCopySource->click();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("原文"));
    }

    // The same button starts and stops a playback, and isWorking() follows each click at once,
    // while the sound output follows later and has to be polled.
    void playAndStopToggle()
    {
        // Ten seconds, so that the playback does not end by itself before the second click stops
        // it.
        f->setPlayMs(10000);
        TranslationDialog dialog(0, f->device(), kFrom, kTo);
        QVERIFY(translateSource(dialog, QStringLiteral("hello")));
        AnimationButton* play = dialog.form().btnPlay;
        // The output is shared with other tests, so the stops are counted as a difference from
        // here.
        const int stopsBefore = f->output->stopCount();

        play->click();
        QVERIFY(play->isWorking());
        QTRY_COMPARE(f->output->playingNow(), 1);
        // The result's language "en" becomes the speech code "en-US", and the text spoken is the
        // translation, not the source.
        QCOMPARE(f->tts.lastRequest().query.queryItemValue(QStringLiteral("language")), QStringLiteral("en-US"));
        // Characters such as the colon may be percent-encoded in the query, so the value is
        // decoded before it is compared.
        QCOMPARE(f->tts.lastRequest().query.queryItemValue(QStringLiteral("txt"), QUrl::FullyDecoded),
                 QStringLiteral("en:hello"));

        play->click();
        QVERIFY(!play->isWorking());
        QTRY_COMPARE(f->output->playingNow(), 0);
        QCOMPARE(f->output->stopCount() - stopsBefore, 1);

        // Played to its end: the completion resets the button.
        f->setPlayMs(50);
        play->click();
        QVERIFY(play->isWorking());
        QTRY_VERIFY(!play->isWorking());

        // The source's own button speaks the source language.
        dialog.form().btnPlaySource->click();
        // Waits for the short playback to run out; the last speech request is then the one for the
        // source text.
        QTRY_VERIFY(!dialog.form().btnPlaySource->isWorking());
        QCOMPARE(f->tts.lastRequest().query.queryItemValue(QStringLiteral("txt")), QStringLiteral("hello"));
    }

    // Stopping a playback and pressing play again at once: the first one's
    // completion, which comes afterwards, leaves the second one's button.
    void lateCompletionLeavesTheNextPlayback()
    {
        f->setPlayMs(10000);
        TranslationDialog dialog(0, f->device(), kFrom, kTo);
        QVERIFY(translateSource(dialog, QStringLiteral("again")));
        AnimationButton* play = dialog.form().btnPlay;
        play->click();
        QTRY_COMPARE(f->output->playingNow(), 1);
        play->click();
        QTRY_COMPARE(f->output->playingNow(), 0);
        play->click();
        QTRY_COMPARE(f->output->playingNow(), 1);
        // Long enough for the first completion to be handled, yet short against the ten seconds of
        // the second playback: a button reset by now could only be reset by the wrong one.
        QTest::qWait(200);
        QVERIFY(play->isWorking());
        // Stops the long playback, so that it does not run on into the next test on the same
        // output.
        play->click();
        QTRY_COMPARE(f->output->playingNow(), 0);
    }

    // With nothing to speak, play shows a toast, keeps the button idle and sends no speech
    // request.
    void emptyPaneIsNotSpoken()
    {
        TranslationDialog dialog(0, f->device(), kFrom, kTo);
        dialog.form().btnPlay->click();
        QCOMPARE(toastText(), QStringLiteral("没有播报的文本"));
        QVERIFY(!dialog.form().btnPlay->isWorking());
        QTest::qWait(50);
        QCOMPARE(f->tts.requestCount(), 0);
    }

    // The selected-text and the screenshot dialog share their object names;
    // each plays and stops under a key of its own.
    void twoDialogsPlayApart()
    {
        f->setPlayMs(10000);
        TranslationDialog selected(0, f->device(), kFrom, kTo);
        TranslationDialog screenshot(1, f->device(), QStringLiteral("snapshot_ocrLanguage"),
                                     QStringLiteral("snapshot_tranToLanguage"));
        // Equal names make a key built from the object names alone ambiguous; the next check
        // proves that the keys differ nevertheless.
        QCOMPARE(selected.objectName(), screenshot.objectName());
        QVERIFY(selected.playKey(selected.form().btnPlay) != screenshot.playKey(screenshot.form().btnPlay));
        for (TranslationDialog* dialog : {&selected, &screenshot})
            QVERIFY(translateSource(*dialog, QStringLiteral("both")));
        const int stopsBefore = f->output->stopCount();
        selected.form().btnPlay->click();
        QTRY_COMPARE(f->output->playingNow(), 1);
        screenshot.form().btnPlay->click();
        QTRY_COMPARE(f->output->playingNow(), 2);

        // The count must fall from 2 to 1: a fall to 0 would mean that one dialog's stop also
        // ended the other's speech.
        selected.form().btnPlay->click();
        QTRY_COMPARE(f->output->playingNow(), 1);
        QTest::qWait(200);
        // The screenshot's speech goes on: its completion has not come.
        QVERIFY(screenshot.form().btnPlay->isWorking());
        screenshot.form().btnPlay->click();
        QTRY_COMPARE(f->output->playingNow(), 0);
        // Two clicks to stop, two stops at the output: one for each dialog.
        QCOMPARE(f->output->stopCount() - stopsBefore, 2);
    }

    void clickableLabelCursorAndCustomData()
    {
        // QSignalSpy can record an argument only if its type is known to the meta-type system, and
        // a pointer to an event is not registered by default.
        qRegisterMetaType<QMouseEvent*>("QMouseEvent*");
        QWidget parent;
        ClickableLabel label(&parent);
        QVERIFY(!label.customData().isValid());
        label.setCustomData(7);
        QCOMPARE(label.customData().toInt(), 7);
        QSignalSpy clicked(&label, &ClickableLabel::clicked);
        // Enter and leave are sent by hand, so the cursor shape does not depend on where the real
        // pointer is.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(&label, &enter);
        QCOMPARE(label.cursor().shape(), Qt::PointingHandCursor);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&label, &leave);
        QCOMPARE(label.cursor().shape(), Qt::ArrowCursor);
        QTest::mouseClick(&label, Qt::MiddleButton);
        QCOMPARE(clicked.count(), 0);
        QTest::mouseClick(&label, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
    }

    // --- The fade of the selected-text icon --------------------------------------------

    void fadeRunsOut()
    {
        QWidget target;
        TranslationDialogEffect fade;
        fade.setTarget(&target);
        TestSupport::SignalRecorder stopped(&fade, &TranslationDialogEffect::stopSignal);
        fade.start();
        QTRY_VERIFY_WITH_TIMEOUT(target.windowOpacity() < 0.9, 2000);
        QVERIFY(stopped.wait(8000));
        // The signal may arrive before the run is fully over. After the wait, processEvents()
        // delivers what is still queued, so the opacity read next is the final one.
        QVERIFY(ThreadSync::wait(&fade, 1000));
        QCoreApplication::processEvents();
        QVERIFY(target.windowOpacity() < 0.05);
        QCOMPARE(stopped.count(), 1);
        QVERIFY(!fade.isFading());
    }

    // A click on the icon during the fade ends it early: the opacity returns to 1, stopSignal
    // stays silent, and the dialog opens and translates as it does without a fade.
    void iconClickRestoresFullOpacity()
    {
        TranslationDialog dialog(0, f->device(), kFrom, kTo);
        dialog.setSourceText(QStringLiteral("fading"));
        dialog.show();
        // This effect belongs to a shared instance and lives longer than the dialog of this test.
        TranslationDialogEffect* fade = GetwordTranslateImpl::instance()->fadeEffect();
        fade->setTarget(&dialog);
        TestSupport::SignalRecorder stopped(fade, &TranslationDialogEffect::stopSignal);
        fade->start();
        QTRY_VERIFY_WITH_TIMEOUT(dialog.windowOpacity() < 0.9, 2000);
        QTest::mouseClick(dialog.form().lbToTranslate, Qt::LeftButton);
        QVERIFY(ThreadSync::wait(fade, 1000));
        QTRY_COMPARE(dialog.windowOpacity(), 1.0);
        // Gives a late stopSignal time to arrive before the count is checked.
        QTest::qWait(200);
        QCOMPARE(stopped.count(), 0);
        QVERIFY(dialog.form().fmDialog->isVisible());
        QTRY_VERIFY(translatedTo(dialog, QStringLiteral("en")));
        // Otherwise the shared effect would keep a pointer to a dialog destroyed at the end of
        // this test.
        fade->setTarget(nullptr);
    }

    // Stopping the fade leaves the opacity where it was, and the next start begins at 1.0 again
    // rather than going on from there.
    void newSelectionRestartsTheFade()
    {
        QWidget target;
        // A native window signals each opacity it takes: the steps are seen
        // even when the checks run late.
        target.winId();
        // windowHandle() is null until the native window exists; the winId() call creates it.
        QVERIFY(target.windowHandle());
        QList<qreal> steps;
        // The context object of the connection. It is declared after the list and so destroyed
        // before it, which disconnects the lambda while the list still exists.
        QObject watch;
        connect(target.windowHandle(), &QWindow::opacityChanged, &watch,
                [&steps](qreal opacity) { steps << opacity; });
        TranslationDialogEffect fade;
        fade.setTarget(&target);
        TestSupport::SignalRecorder stopped(&fade, &TranslationDialogEffect::stopSignal);
        fade.start();
        QTRY_VERIFY_WITH_TIMEOUT(target.windowOpacity() < 0.8, 3000);
        // As the selected-text service restarts it.
        fade.requestStop();
        // Cleared after the request to stop, so whatever is recorded until the restart comes from
        // a run that should already be silent.
        steps.clear();
        fade.quit();
        // The old run has to be over before start() is called again below.
        QVERIFY(ThreadSync::wait(&fade, 1000));
        // Delivers steps that may still be queued, so that a late one would be caught by the two
        // checks that follow.
        QCoreApplication::processEvents();
        QVERIFY(target.windowOpacity() < 0.8); // left as it was
        QCOMPARE(steps, QList<qreal>());       // no step of the stopped run lands late
        fade.start();
        QTRY_VERIFY_WITH_TIMEOUT(!steps.isEmpty(), 1000);
        QCOMPARE(steps.first(), 1.0); // from full opacity again
        QVERIFY(fade.isFading());
        // Neither the stop nor the restart counts as the fade running out.
        QCOMPARE(stopped.count(), 0);
        // Ends the second run before the effect and its target are destroyed.
        fade.cancel();
        QVERIFY(ThreadSync::wait(&fade, 1000));
    }

private:
    // Holds the fixture from initTestCase() to cleanupTestCase() and is null outside that span.
    std::unique_ptr<DialogFixture> f;
};

CORVANE_TEST_GUI_MAIN(TestTranslationDialog)
#include "tst_translationdialog.moc"
