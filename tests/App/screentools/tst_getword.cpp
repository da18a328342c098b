/*
 * Follows selected text from the highlight to the compact dialog: the service binds a word-capture
 * kit, a highlight starts a capture thread, and the captured text lands in the source field of a
 * dialog placed near the mouse. The first slots use real X11 selections made by a helper process
 * and depend on their order, since the fade and the text "second" carry over from one to the next.
 * The later slots put a FakeWordCapture in place with setWordCapture() to record calls, hold a
 * capture or fail the bind. Each fake is a local, so the slot sets the kit back to null before it
 * ends.
 */
#include "ScreenToolsFixture.h"
#include "TestMain.h"

#include "form/dialog/TranslationDialog.h"
#include "form/floating/GetwordTranslateImpl.h"
#include "qui/control/ClickableLabel.h"
#include "qui/control/Toast.h"
#include "systems/IWordCapture.h"
#include "systems/fake/FakeWordCapture.h"

#include <QClipboard>
#include <QCursor>
#include <QFrame>
#include <QProcess>
#include <QTextEdit>
#include <QWindow>

using namespace ScreenToolsTest;

// Selected-text translation. Under Xvfb with the X11 kit: another X client
// takes the primary selection, as a program where the user selects text.
// With the recording kit: the calls, a failed bind and the point hand-over.
class TestGetword : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScreenFixture> f;
    // A separate process, because a selection taken by the test itself is not reported as a
    // highlight; ourOwnSelectionIsNoHighlight checks that.
    QProcess owner;

    GetwordTranslateImpl* service() const { return GetwordTranslateImpl::instance(); }
    TranslationDialog* dialog() const { return service()->dialog(); }
    QString source() const { return dialog() ? dialog()->form().teText->toPlainText() : QString(); }
    // The other program selects text.
    bool select(const QString& text)
    {
        // One line is one selection, so the text must hold no line break. The helper answers once
        // it has taken the selection, so true means that it is in place; five seconds without an
        // answer give false.
        owner.write(text.toUtf8() + '\n');
        return owner.waitForReadyRead(5000) && owner.readLine().trimmed() == "set";
    }

private slots:
    void initTestCase()
    {
        f = std::make_unique<ScreenFixture>();
        TestSupport::installLogCollector(QsLogging::DebugLevel);
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        owner.start(SELECTION_OWNER, QStringList());
        QVERIFY(owner.waitForStarted(5000));
    }
    void cleanupTestCase()
    {
        service()->stop();
        setWordCapture(nullptr);
        if (dialog())
            dialog()->hide();
        owner.closeWriteChannel();
        if (!owner.waitForFinished(5000))
            owner.kill();
        f.reset();
    }

    void aSelectionShowsTheCompactDialogNextToTheMouse()
    {
        service()->start(f->device());
        QVERIFY(service()->isRunningFor(f->device()));
        // The mouse must have arrived before the selection is made, since the dialog is placed 10
        // pixels to the right of it and below: 100,100 gives 110,110.
        QCursor::setPos(100, 100);
        QTRY_COMPARE(QCursor::pos(), QPoint(100, 100));
        takeLog();
        QVERIFY(select(QStringLiteral("private words")));
        QTRY_VERIFY(dialog() && dialog()->isVisible());
        QCOMPARE(dialog()->mode(), int(TranslationDialog::SelectedText));
        QCOMPARE(dialog()->context(), f->device());
        QCOMPARE(dialog()->pos(), QPoint(110, 110));
        QCOMPARE(source(), QStringLiteral("private words"));
        QCOMPARE(dialog()->form().teTranslation->toPlainText(), QString());
        QVERIFY(dialog()->form().fmDialog->isHidden());
        QTRY_VERIFY(service()->fadeEffect()->isFading());
        // The selection's length is logged, never its text.
        const QStringList log = takeLog();
        QCOMPARE(countLines(log, "highlightReadyCallback result = "), 1);
        QCOMPARE(countLines(log, "13 characters"), 2);
        QCOMPARE(countLines(log, "private words"), 0);
    }

    void aNewSelectionRestartsTheFade()
    {
        // Waits until the fade of the previous slot is well under way, so that a leftover step of
        // it would lie below 0.8 and stand out from the new start.
        QTRY_VERIFY_WITH_TIMEOUT(dialog()->windowOpacity() < 0.8, 3000);
        // Every opacity the window takes, however late the checks below run.
        QVERIFY(dialog()->windowHandle());
        QList<qreal> opacities;
        QObject watch;
        // watch is the context of the connection. It is declared after opacities and so destroyed
        // first, which cuts the connection before the list it writes to is gone.
        connect(dialog()->windowHandle(), &QWindow::opacityChanged, &watch,
                [&opacities](qreal opacity) { opacities << opacity; });
        QCursor::setPos(1200, 1000);
        QTRY_COMPARE(QCursor::pos(), QPoint(1200, 1000));
        QVERIFY(select(QStringLiteral("second")));
        QTRY_COMPARE(source(), QStringLiteral("second"));
        QVERIFY(dialog()->windowOpacity() > 0.9);
        QTRY_VERIFY(service()->fadeEffect()->isFading());
        // From the new selection's full opacity on, the window only fades: no
        // late step of the earlier fade dims it.
        const int full = opacities.indexOf(1.0);
        QVERIFY(full >= 0);
        QTRY_VERIFY(opacities.size() > full + 1);
        // Values before the first 1.0 belong to the earlier fade and are passed over. After it,
        // 1.0, 0.97, 0.94 would pass, while 1.0, 0.75 would be a step of the old fade and fail
        // here.
        QVERIFY2(opacities[full + 1] > 0.9, qPrintable(QString::number(opacities[full + 1])));
        for (int i = full + 1; i < opacities.size(); ++i)
            QVERIFY(opacities[i] < opacities[i - 1]);
        // One screen of 1280 x 1024: above and left of the mouse.
        QCOMPARE(dialog()->pos(), QPoint(590, 690));
    }

    void anEmptySelectionShowsNothing()
    {
        dialog()->hide();
        QVERIFY(select(QString()));
        // Nothing is meant to happen, so there is no event to wait for; the fixed pause gives a
        // wrongly shown dialog time to appear.
        QTest::qWait(500);
        QVERIFY(dialog()->isHidden());
        QCOMPARE(source(), QStringLiteral("second"));
    }

    void ourOwnSelectionIsNoHighlight()
    {
        QGuiApplication::clipboard()->setText(QStringLiteral("mine"), QClipboard::Selection);
        QTest::qWait(500);
        QVERIFY(dialog()->isHidden());
    }

    void aSelectionAfterStopShowsNothing()
    {
        service()->stop();
        QVERIFY(!service()->isRunning());
        QVERIFY(!wordCapture()->isBound());
        QVERIFY(select(QStringLiteral("after stop")));
        QTest::qWait(500);
        QVERIFY(dialog()->isHidden());
        QCOMPARE(source(), QStringLiteral("second"));
    }

    // A selection translated from end to end, every level written to a log
    // file as start-up writes it: the file holds its size, never its text.
    void noSelectedTextInTheLogFile()
    {
        const QString logFile = f->cloud->appDir.filePath("/logs/log.txt");
        QDir().mkpath(f->cloud->appDir.filePath("/logs"));
        QsLogging::Logger::instance().addDestination(
            QsLogging::DestinationFactory::MakeFileDestination(logFile));
        // Trace lets the most detailed messages through to the file. The logger is shared with the
        // later slots, so the level goes back to Debug after the run.
        QsLogging::Logger::instance().setLoggingLevel(QsLogging::TraceLevel);
        // A translation that does not repeat the text, as a real one.
        f->baidu.setHandler(QString(), [](const HttpRecordedRequest& request) {
            // The reply still carries the selected text as src, so a log line with the raw reply
            // would be caught by the search below.
            QJsonObject piece{{"src", request.query.queryItemValue("q", QUrl::FullyDecoded)},
                              {"dst", "Übersetzt"}};
            return HttpScriptedReply::json(
                QJsonDocument(QJsonObject{{"from", "en"}, {"to", "de"}, {"trans_result", QJsonArray{piece}}})
                    .toJson(QJsonDocument::Compact));
        });
        f->setting.getword_tranToLanguage = QStringLiteral("de");

        service()->start(f->device());
        QVERIFY(select(QStringLiteral("Quiet harbour 42")));
        QTRY_VERIFY(dialog() && dialog()->isVisible() && source() == QStringLiteral("Quiet harbour 42"));
        QTest::mouseClick(dialog()->form().lbToTranslate, Qt::LeftButton);
        QTRY_COMPARE(dialog()->form().teTranslation->toPlainText(), QStringLiteral("Übersetzt"));
        QCOMPARE(f->translated(), QStringList{"Quiet harbour 42"});
        service()->stop();
        QsLogging::Logger::instance().setLoggingLevel(QsLogging::DebugLevel);

        const QString logged = QString::fromUtf8(TestSupport::readFile(logFile));
        // "Quiet harbour 42" has 5 + 1 + 7 + 1 + 2 = 16 characters. Finding this line also shows
        // that the file was written; on an empty file the searches below would prove nothing.
        QVERIFY(logged.contains("16 characters"));
        for (const QString& spelling : {QStringLiteral("Quiet harbour"), QStringLiteral("Quiet%20harbour"),
                                        QStringLiteral("Quiet+harbour"), QStringLiteral("harbour 42")})
            QVERIFY2(!logged.contains(spelling), qPrintable(spelling));
        dialog()->hide();
    }

    // Each row gives a mouse point and the expected top left corner, on an area 3200 wide and 1080
    // high. At 2900,1000 there is no room to the right or below, so the dialog goes 610 to the
    // left and 310 up, to 2290,690.
    void dialogPosition_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QPoint>("place");
        // Two screens, 1920 and 1280 wide, 1080 high.
        QTest::newRow("near the far corner") << QPoint(2900, 1000) << QPoint(2290, 690);
        QTest::newRow("near the origin") << QPoint(100, 100) << QPoint(110, 110);
        // An exact fit: with a gap of 10 and a dialog of 600 by 300, 2590 + 10 + 600 = 3200 and
        // 770 + 10 + 300 = 1080 just reach the borders, so the dialog still goes to the right and
        // below.
        QTest::newRow("on the right border") << QPoint(2590, 770) << QPoint(2600, 780);
    }
    void dialogPosition()
    {
        QFETCH(QPoint, at);
        QFETCH(QPoint, place);
        QCOMPARE(GetwordTranslateImpl::dialogPosition(at.x(), at.y(), 1920 + 1280, 1080), place);
    }

    void theKitIsDrivenInOrder()
    {
        FakeWordCapture kit;
        setWordCapture(&kit);
        service()->start(f->device());
        // The callback is in place before capture is switched on, so no highlight can come without
        // a receiver. Stopping goes the other way round, with the unbind last.
        QCOMPARE(kit.calls, (QStringList{"bind", "SetDelay(100)", "SetHighlightReadyCallback",
                                         "EnableHighlightCapture(1)"}));
        kit.calls.clear();
        service()->stop();
        QCOMPARE(kit.calls, (QStringList{"EnableHighlightCapture(0)", "RemoveHighlightReadyCallback", "unbind"}));
        setWordCapture(nullptr);
    }

    void aHighlightDuringACaptureReplacesThePoint()
    {
        FakeWordCapture kit;
        setWordCapture(&kit);
        service()->start(f->device());
        kit.calls.clear();
        // Keeps the capture inside the kit's call until releaseGet(), so that the second highlight
        // is sure to meet a running thread.
        kit.holdGet();
        takeLog();
        QVERIFY(kit.highlight(300, 200, QStringLiteral("first")));
        // The capture has read its point once it logs the kit's call.
        QStringList log;
        QTRY_COMPARE(TestSupport::linesSoFar(log, "before GetHighlightText2"), 1);
        QVERIFY(service()->captureThread()->isRunning());
        QVERIFY(kit.highlight(400, 250, QStringLiteral("later")));
        QCOMPARE(service()->captureThread()->point(), QPoint(400, 250));
        kit.releaseGet();
        QTRY_COMPARE(source(), QStringLiteral("later"));
        // captureThread() gives a const pointer and wait() is not const, hence the cast. The
        // thread has to end before the kit it calls goes out of scope.
        QVERIFY(const_cast<GetWordThread*>(service()->captureThread())->wait(2000));
        QTest::qWait(100);
        // A single call, with the first point: the second highlight changed the point of the
        // running thread and started no capture of its own, although the text shown is "later".
        QCOMPARE(kit.calls, QStringList{"GetHighlightText2(300,200)"});
        service()->stop();
        setWordCapture(nullptr);
    }

    void aFailedBindIsReported()
    {
        FakeWordCapture kit;
        kit.failBind = true;
        setWordCapture(&kit);
        // The toast, the scripts and the crash events outlive a slot. The first two are cleared
        // and the events counted beforehand, so that the checks below see this failure only.
        Toast::instance()->dialog()->hide();
        FakeCefBackend::of(f->cloud->view.get())->clearScripts();
        const int reportsBefore = f->cloud->crashEvents().size();
        takeLog();
        service()->start(f->device());
        QVERIFY(!service()->isRunning());
        const QStringList log = takeLog();
        QCOMPARE(countLines(log, "[ERROR"), 1);
        QVERIFY(log.filter("[ERROR").first().contains("Failed to load GetWord dll"));
        QCOMPARE(f->cloud->events("velto_event_error"), 1);
        QCOMPARE(countLines(f->cloud->view->scripts(), "Failed to load GetWord dll"), 1);
        QStringList reports;
        for (const QJsonObject& report : f->cloud->crashEvents())
            reports << report["message"].toObject()["formatted"].toString();
        QCOMPARE(reports.size(), reportsBefore + 1);
        QVERIFY(reports.contains(QStringLiteral("Failed to load GetWord dll ")));
        QVERIFY(Toast::instance()->dialog()->isVisible());
        QCOMPARE(Toast::instance()->dialog()->text(), QStringLiteral("启动划词翻译失败"));
        // Nothing comes through a kit that is not bound.
        QVERIFY(!kit.highlight(10, 10, QStringLiteral("x")));
        setWordCapture(nullptr);
    }
};

CORVANE_TEST_GUI_MAIN(TestGetword)
#include "tst_getword.moc"
