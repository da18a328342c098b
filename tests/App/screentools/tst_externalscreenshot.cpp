/*
 * Runs screenshot translation from the key release to the translated text against loopback
 * servers. A simulated key release starts the plug-in, the test scripts its image and code and
 * lets it go, and the code decides whether the dialog opens and recognition and translation
 * follow. The ExternalScreenShot singleton, its dialog and the plug-in live through the whole run,
 * so started() counts on from 1 to 5 over the slots and a new capture in one slot shifts the
 * numbers of the later ones. The servers are reset before each slot, so request counts start again
 * at zero.
 */
#include "ScreenToolsFixture.h"
#include "TestMain.h"

#include "CommException.h"
#include "form/dialog/TranslationDialog.h"
#include "form/screenshot/ExternalScreenShot.h"
#include "util/PluginLoader.h"

#include "ScreenShotInterface.h"

#include <QBuffer>
#include <QFile>
#include <QTextEdit>

using namespace ScreenToolsTest;

// Screenshot translation through the outside plug-in, played by a plug-in of
// the tests that waits for release() and then leaves its scripted image and
// code. Slots run in order: the first finds no plug-in file.
class TestExternalScreenShot : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScreenFixture> f;

    QObject* plugin() const { return screenShotLoader().instance; }
    // Called by name through the meta-object, so the test needs no header of the plug-in's class.
    // n stays -1 if the call fails, which matches no expected count.
    int started() const
    {
        int n = -1;
        QMetaObject::invokeMethod(plugin(), "started", Qt::DirectConnection, Q_RETURN_ARG(int, n));
        return n;
    }
    // Has to come before release(), after which the plug-in hands over what was scripted.
    void script(const QImage& image, int code) const
    {
        QMetaObject::invokeMethod(plugin(), "script", Qt::DirectConnection, Q_ARG(QImage, image), Q_ARG(int, code));
    }
    void release() const { QMetaObject::invokeMethod(plugin(), "release", Qt::DirectConnection); }
    // A key release of the screenshot key, as the dispatcher handles it.
    static void keyRelease(DeviceContext* device)
    {
        ExternalScreenShot::instance()->setContext(device);
        ExternalScreenShot::instance()->start();
    }
    QString source() const { return ExternalScreenShot::instance()->dialog()->form().teText->toPlainText(); }
    QString translation() const
    {
        return ExternalScreenShot::instance()->dialog()->form().teTranslation->toPlainText();
    }
    // The image the OCR request carried.
    QImage recognizedImage() const
    {
        // A request without an image field, such as the one for the token, is passed over; a null
        // image comes back if no request carried one.
        for (const HttpRecordedRequest& r : f->ocr.requests()) {
            for (const auto& field : r.formFields()) {
                if (field.first == QLatin1String("image"))
                    return QImage::fromData(QByteArray::fromBase64(field.second.toLatin1()), "JPG");
            }
        }
        return QImage();
    }

private slots:
    void initTestCase() { f = std::make_unique<ScreenFixture>(); }
    void cleanupTestCase()
    {
        if (ExternalScreenShot::instance()->dialog())
            ExternalScreenShot::instance()->dialog()->hide();
        f.reset();
    }
    void init()
    {
        f->resetServers();
        f->resetOcr();
    }

    void missingPluginRaisesTheLoaderError()
    {
        QString message;
        try {
            ExternalScreenShot::instance();
        } catch (std::exception* e) {
            // The error is thrown as a pointer, so the handler that catches it has to delete it.
            message = QString::fromStdString(e->what());
            delete e;
        } catch (CommException* e) {
            message = QStringLiteral("CommException");
            delete e;
        }
        QVERIFY2(message.contains(QLatin1String("Ollimar")), qPrintable(message));
        // The plug-in arrives: the next call loads it.
        QVERIFY(QFile::copy(SCREENSHOT_PLUGIN, f->cloud->appDir.filePath("/libOllimar.so")));
        QVERIFY(ExternalScreenShot::instance());
        QVERIFY(qobject_cast<ScreenShotInterface*>(plugin()));
    }

    void verdict8RecognisesAndTranslatesTheClipboardImage()
    {
        // The delay leaves time to see the dialog open with an empty source before the OCR answer
        // comes.
        f->ocrDelayMs = 400;
        keyRelease(f->device());
        TranslationDialog* dialog = ExternalScreenShot::instance()->dialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isHidden());
        // The dialog is still hidden, so isVisible() would be false for its children;
        // isVisibleTo() asks whether fmDialog would show along with it.
        QVERIFY(dialog->form().fmDialog->isVisibleTo(dialog));
        QVERIFY(dialog->form().fmIcon->isHidden());
        QTRY_COMPARE(started(), 1);
        QVERIFY(ExternalScreenShot::instance()->isRunning());

        // A second key release while the plug-in runs.
        keyRelease(f->device());
        QTest::qWait(200);
        QCOMPARE(started(), 1);

        script(twoLineImage(), 8);
        release();
        // Shown before the recognition answers.
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(source(), QString());
        QVERIFY(!ExternalScreenShot::instance()->isRunning());
        QTRY_COMPARE(source(), QStringLiteral("line1,line2"));
        QTRY_COMPARE(translation(), QStringLiteral("en:line1,line2"));
        QTest::qWait(100);
        QCOMPARE(f->translated(), (QStringList{"line1,line2"}));
        QCOMPARE(f->recognitions(), 1);
        // JPEG is lossy, so the size is compared and not the pixels.
        QCOMPARE(recognizedImage().size(), QSize(200, 80));
    }

    void anotherCodeEndsTheCaptureWithoutTheDialog()
    {
        ExternalScreenShot::instance()->dialog()->hide();
        keyRelease(f->device());
        QTRY_COMPARE(started(), 2);
        // The image is a good one, so it is the code alone that keeps the dialog closed.
        script(twoLineImage(), 3);
        release();
        QTRY_VERIFY(!ExternalScreenShot::instance()->isRunning());
        QTest::qWait(200);
        QVERIFY(ExternalScreenShot::instance()->dialog()->isHidden());
        QCOMPARE(f->ocr.requestCount(), 0);
        // The next key release captures again.
        keyRelease(f->device());
        QTRY_COMPARE(started(), 3);
        release();
        QTRY_VERIFY(!ExternalScreenShot::instance()->isRunning());
    }

    void failedRecognitionLeavesTheSourceEmpty()
    {
        // With old text in place, an empty source afterwards shows that it was cleared, and the
        // empty list of translations that it was not sent.
        ExternalScreenShot::instance()->dialog()->setSourceText(QStringLiteral("old"));
        f->ocrFails = true;
        keyRelease(f->device());
        QTRY_COMPARE(started(), 4);
        script(QImage(), 8);
        release();
        QTRY_COMPARE(f->recognitions(), 1);
        QTRY_COMPARE(source(), QString());
        QTest::qWait(300);
        QCOMPARE(f->translated(), QStringList());
    }

    void aSecondDeviceKeepsTheFirstDevicesLanguages()
    {
        DeviceContext second;
        BaseSetting secondSetting;
        secondSetting.snapshot_tranToLanguage = QStringLiteral("de");
        second.settings = &secondSetting;
        // This device asks for de, yet the translation below still begins with en, because the
        // dialog stays with the device it was first used for.
        keyRelease(&second);
        QTRY_COMPARE(started(), 5);
        script(twoLineImage(), 8);
        release();
        QTRY_COMPARE(translation(), QStringLiteral("en:line1,line2"));
        QCOMPARE(ExternalScreenShot::instance()->dialog()->context(), f->device());
        // second and its settings end with this slot while the singleton lives on, so its context
        // goes back to the fixture's device and no pointer to a destroyed local is left behind.
        second.settings = nullptr;
        ExternalScreenShot::instance()->setContext(f->device());
    }
};

CORVANE_TEST_GUI_MAIN(TestExternalScreenShot)
#include "tst_externalscreenshot.moc"
