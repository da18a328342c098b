// Screenshot translation through the dispatcher on both paths: the built-in
// capture window while the plug-in file is missing, then the screenshot
// plug-in (one of the tests' own), with loopback OCR and translation
// services, under Xvfb. Slots run in order.
#include "../screentools/ScreenToolsFixture.h"
#include "DispatcherFixture.h"
#include "TestMain.h"

#include "form/dialog/TranslationDialog.h"
#include "form/screenshot/ExternalScreenShot.h"
#include "form/screenshot/ScreenShotButtons.h"
#include "form/screenshot/ScreenShotScreen.h"
#include "ScreenShotInterface.h"
#include "util/PluginLoader.h"

#include <QApplication>
#include <QPushButton>
#include <QPointer>
#include <QTextEdit>

using namespace ScreenToolsTest;

namespace {

QuilletFunctionFlags flags(int bits)
{
    return QuilletFunctionFlags(bits);
}

QString sourceOf(const TranslationDialog* dialog)
{
    return dialog->form().teText->toPlainText();
}

QString translationOf(const TranslationDialog* dialog)
{
    return dialog->form().teTranslation->toPlainText();
}

} // namespace

class TestDispatchCapture : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScreenFixture> f;
    std::unique_ptr<DispatcherTest::TypingWindow> window;
    std::unique_ptr<FunctionImpl> functions;

    QObject* plugin() const { return screenShotLoader().instance; }
    int started() const
    {
        int n = -1;
        QMetaObject::invokeMethod(plugin(), "started", Qt::DirectConnection, Q_RETURN_ARG(int, n));
        return n;
    }

    static void move(QWidget* w, const QPoint& at)
    {
        QMouseEvent event(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &event);
    }

private slots:
    void initTestCase()
    {
        f = std::make_unique<ScreenFixture>();
        window = std::make_unique<DispatcherTest::TypingWindow>();
        functions = std::make_unique<FunctionImpl>(window.get(), f->device());
    }
    void cleanupTestCase()
    {
        if (ExternalScreenShot::instance()->dialog())
            ExternalScreenShot::instance()->dialog()->hide();
        functions.reset();
        window.reset();
        f.reset();
    }
    void init()
    {
        f->resetServers();
        f->resetOcr();
        // The translation quota is there.
        f->backend.setDefaultReply(HttpScriptedReply::json(R"({"resp_code":"0"})"));
        f->device()->translationLimited = false;
    }

    // Without the plug-in file the release of the key opens the capture
    // window, whose translate button has the selection recognised and
    // translated in the window's dialog; the key's press does nothing.
    void captureWindowWithoutPlugin()
    {
        functions->invokeFunction(ActionType_ScreenshotTranslation, flags(FunctionFlag_On), "Start");
        QVERIFY(!functions->captureWindow());
        functions->invokeFunction(ActionType_ScreenshotTranslation, flags(FunctionFlag_Off), "Stop");
        QPointer<ScreenShotScreen> capture = functions->captureWindow();
        QVERIFY(capture);
        QVERIFY(QTest::qWaitForWindowExposed(capture.data()));
        QVERIFY(capture->isFullScreen());
        QTest::mousePress(capture.data(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
        move(capture.data(), QPoint(250, 200));
        move(capture.data(), QPoint(400, 300));
        move(capture.data(), QPoint(400, 300));
        QTest::mouseRelease(capture.data(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
        QTest::mouseClick(capture->buttons()->btnTranslate, Qt::LeftButton);
        TranslationDialog* dialog = capture->translationDialog();
        QVERIFY(dialog);
        QTRY_COMPARE(sourceOf(dialog), QStringLiteral("line1,line2"));
        QTRY_COMPARE(translationOf(dialog), QStringLiteral("en:line1,line2"));
        QCOMPARE(f->recognitions(), 1);

        // Confirm is the window's own: nothing is recognised.
        QTest::mouseClick(capture->buttons()->btnConfirm, Qt::LeftButton);
        QTest::qWait(200);
        QCOMPARE(f->recognitions(), 1);

        // The next capture replaces the window.
        functions->invokeFunction(ActionType_ScreenshotTranslation, flags(FunctionFlag_Off), "Stop");
        QVERIFY(capture.isNull());
        QVERIFY(functions->captureWindow());
        functions->captureWindow()->hide();
    }

    // With the plug-in the release of the key starts it, once; the press
    // does nothing.
    void pluginOnTheRelease()
    {
        QVERIFY(QFile::copy(SCREENSHOT_PLUGIN, f->cloud->appDir.filePath("/libOllimar.so")));
        QPointer<ScreenShotScreen> last = functions->captureWindow();
        functions->invokeFunction(ActionType_ScreenshotTranslation, flags(FunctionFlag_On), "Start");
        QTest::qWait(200);
        QVERIFY(!plugin() || started() == 0);
        functions->invokeFunction(ActionType_ScreenshotTranslation, flags(FunctionFlag_Off), "Stop");
        QVERIFY(ExternalScreenShot::instance()->isRunning());
        QTRY_COMPARE(started(), 1);
        QMetaObject::invokeMethod(plugin(), "script", Qt::DirectConnection, Q_ARG(QImage, twoLineImage()),
                                  Q_ARG(int, 8));
        QMetaObject::invokeMethod(plugin(), "release", Qt::DirectConnection);
        TranslationDialog* dialog = ExternalScreenShot::instance()->dialog();
        QTRY_COMPARE(sourceOf(dialog), QStringLiteral("line1,line2"));
        QTRY_COMPARE(translationOf(dialog), QStringLiteral("en:line1,line2"));
        QCOMPARE(f->recognitions(), 1);
        QCOMPARE(started(), 1);
        QCOMPARE(functions->captureWindow(), last.data());

        // Where the system lacks it, the plug-in is passed over.
        functions->startScreenshotTranslation(false);
        QVERIFY(last.isNull());
        QVERIFY(functions->captureWindow());
        QVERIFY(QTest::qWaitForWindowExposed(functions->captureWindow()));
        QCOMPARE(started(), 1);
        functions->captureWindow()->hide();
    }
};

CORVANE_TEST_GUI_MAIN(TestDispatchCapture)
#include "tst_dispatchcapture.moc"
