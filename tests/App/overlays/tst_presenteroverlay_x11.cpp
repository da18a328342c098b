#include "TestMain.h"

#include "config/setting/PointerSetting.h"
#include "device/DeviceContext.h"
#include "form/floating/FullScreenWidget.h"
#include "form/floating/Magnifier.h"
#include "systems/WindowComposition.h"

#include <QCursor>
#include <QPainter>
#include <QScreen>

namespace {

const QColor kKnown(255, 0, 255);

// A plain window of one colour, placed exactly (there is no window manager).
class ColourWindow : public QWidget
{
public:
    ColourWindow()
    {
        setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        setGeometry(400, 300, 100, 100);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kKnown); }
};

bool isKnown(QRgb pixel)
{
    return qAbs(qRed(pixel) - 255) < 8 && qGreen(pixel) < 8 && qAbs(qBlue(pixel) - 255) < 8;
}

} // namespace

class TestPresenterOverlayX11 : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_context.settings = &m_setting;
    }

    // The layer's own pixels. Where translucency works: dimmed at alpha 150,
    // cleared (alpha 0) in the circle. Where it does not (Xvfb alone): the
    // picture of the screen taken at the start, dimmed outside the circle.
    // What the screen shows is tst_screeneffects_x11's.
    void spotlightCircleIsTransparent()
    {
        m_setting.mKey_spotLightRadius = 100;
        FullScreenWidget overlay;
        overlay.hide();
        overlay.setContext(&m_context);
        QCursor::setPos(640, 512);
        QTRY_COMPARE(QCursor::pos(), QPoint(640, 512));
        overlay.startFunction(FullScreenWidget::Spotlight);
        overlay.showFullScreen();
        QVERIFY(QTest::qWaitForWindowExposed(&overlay));
        QCOMPARE(overlay.geometry(), QGuiApplication::primaryScreen()->geometry());
        QVERIFY(overlay.windowHandle()->format().hasAlpha());

        const QImage shown = overlay.grab().toImage();
        if (WindowComposition::translucencyWorks()) {
            QCOMPARE(qAlpha(shown.pixel(640, 512)), 0);
            QCOMPARE(qAlpha(shown.pixel(640 + 95, 512)), 0);
            QCOMPARE(qAlpha(shown.pixel(640 + 105, 512)), 150);
            QCOMPARE(qAlpha(shown.pixel(10, 10)), 150);
        } else {
            QCOMPARE(overlay.backdrop().size(), overlay.size());
            for (const QPoint& p :
                 {QPoint(640, 512), QPoint(640 + 95, 512), QPoint(640 + 105, 512), QPoint(10, 10)})
                QCOMPARE(qAlpha(shown.pixel(p)), 255);
        }
        overlay.stopFunction();
        overlay.hide();
    }

    // The magnifier grabs the real screen and shows the window under the
    // cursor twice as large, in a window of its own centred on the cursor.
    void magnifierEnlargesAKnownWindow()
    {
        m_setting.mKey_magnifierSize = QStringLiteral("600*400");
        m_setting.mKey_magnifierRatio = 2.0;
        ColourWindow target;
        target.show();
        QVERIFY(QTest::qWaitForWindowExposed(&target));
        QTest::qWait(200);
        QCursor::setPos(450, 350);
        QTRY_COMPARE(QCursor::pos(), QPoint(450, 350));

        FullScreenWidget overlay;
        overlay.hide();
        overlay.setContext(&m_context);
        overlay.startFunction(FullScreenWidget::Zoom);
        Magnifier* zoom = overlay.magnifier();
        QVERIFY(QTest::qWaitForWindowExposed(zoom));
        QCOMPARE(zoom->geometry(), QRect(150, 150, 600, 400));

        // The 100-pixel window covers 200 pixels in the middle of the view.
        QTest::qWait(200);
        const QImage seen = QGuiApplication::primaryScreen()->grabWindow(0, 150, 150, 600, 400).toImage();
        QVERIFY(isKnown(seen.pixel(300, 200)));
        QVERIFY(isKnown(seen.pixel(300 - 95, 200)));
        QVERIFY(isKnown(seen.pixel(300 + 95, 200 + 95)));
        QVERIFY(!isKnown(seen.pixel(300 - 110, 200)));
        QVERIFY(!isKnown(seen.pixel(300, 200 + 110)));
        overlay.stopFunction();
        QVERIFY(zoom->isHidden());
    }

private:
    PointerSetting m_setting;
    DeviceContext m_context;
};

CORVANE_TEST_GUI_MAIN(TestPresenterOverlayX11)
#include "tst_presenteroverlay_x11.moc"
