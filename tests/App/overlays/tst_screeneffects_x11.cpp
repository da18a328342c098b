#include "TestMain.h"
#include "X11Desktop.h"

#include "config/setting/PointerSetting.h"
#include "device/DeviceContext.h"
#include "form/dialog/TranslationDialog.h"
#include "form/floating/FullScreenWidget.h"
#include "form/floating/Magnifier.h"
#include "qui/control/ClickableLabel.h"
#include "systems/WindowComposition.h"

#include <QCursor>
#include <QDeadlineTimer>
#include <QFrame>
#include <QPainter>
#include <QScreen>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

using namespace TestSupport;

namespace {

// Bright everywhere, so that black and a dimmed picture are told apart, and
// different at every pixel of a 160-pixel square, so that a shifted picture
// shows.
QRgb patternAt(int x, int y)
{
    return qRgb(96 + x % 160, 96 + y % 160, 200);
}

// A plain window under the effects, covering the screen (no window manager
// places it).
class PatternWindow : public QWidget
{
public:
    PatternWindow()
    {
        setWindowFlags(Qt::FramelessWindowHint);
        setGeometry(QGuiApplication::primaryScreen()->geometry());
        m_image = QImage(size(), QImage::Format_RGB32);
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x)
                m_image.setPixel(x, y, patternAt(x, y));
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, m_image); }

private:
    QImage m_image;
};

bool near(QRgb a, QRgb b, int tolerance)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance &&
           qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Black at alpha 150 over the colour.
QRgb dimmed(QRgb c)
{
    const auto dim = [](int v) { return v * (255 - 150) / 255; };
    return qRgb(dim(qRed(c)), dim(qGreen(c)), dim(qBlue(c)));
}

QString describe(QPoint at, QRgb seen, QRgb expected)
{
    return QStringLiteral("(%1, %2) shows %3, expected %4")
        .arg(at.x())
        .arg(at.y())
        .arg(QColor(seen).name(), QColor(expected).name());
}

// What a person sees at these points: the expected colour of each point, or
// a text naming the first point that differs.
using Expectation = std::function<QRgb(QPoint)>;
QString mismatch(const QList<QPoint>& points, const Expectation& expected, int tolerance)
{
    const QImage screen = rootScreenshot();
    if (screen.isNull())
        return QStringLiteral("no screenshot of the root window");
    for (const QPoint& p : points) {
        if (!near(screen.pixel(p), expected(p), tolerance))
            return describe(p, screen.pixel(p), expected(p));
    }
    return QString();
}

// Screenshots until the points show what is expected (at most 10 s): empty,
// or the last mismatch.
QString waitForScreen(const QList<QPoint>& points, const Expectation& expected, int tolerance)
{
    QDeadlineTimer deadline(10000);
    QString failure = mismatch(points, expected, tolerance);
    while (!failure.isEmpty() && !deadline.hasExpired()) {
        QTest::qWait(20);
        failure = mismatch(points, expected, tolerance);
    }
    return failure;
}

// Every 41st pixel of the screen, in both directions.
QList<QPoint> grid()
{
    QList<QPoint> points;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    for (int y = 3; y < screen.height(); y += 41)
        for (int x = 3; x < screen.width(); x += 41)
            points << QPoint(x, y);
    return points;
}

double distance(QPoint a, QPoint b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

} // namespace

// The presenter effects and the selected-text icon as a person sees them on
// an X11 desktop without a window manager: root-window screenshots over a
// known pattern, without a compositing manager and with xcompmgr.
class TestScreenEffectsX11 : public QObject
{
    Q_OBJECT

    PatternWindow m_pattern;
    Compositor m_compositor;
    PointerSetting m_setting;
    DeviceContext m_context;

    // The compositor as the row asks, the pattern on the screen before an
    // effect takes its picture, and the cursor there.
    bool prepare(bool compositor, QPoint cursor)
    {
        if (!placeCursor(cursor))
            return false;
        if (!m_compositor.setRunning(compositor))
            return false;
        if (WindowComposition::translucencyWorks() != compositor)
            return false;
        m_pattern.update();
        QList<QPoint> points;
        for (int i = 0; i < 16; ++i)
            points << QPoint(37 + i * 79, 29 + i * 61);
        return waitForScreen(
                   points, [](QPoint p) { return patternAt(p.x(), p.y()); }, 0)
            .isEmpty();
    }
    // As the dispatcher runs an effect: the layer shown full screen for the
    // spotlight, plainly for the others.
    std::unique_ptr<FullScreenWidget> startEffect(int mode)
    {
        auto overlay = std::make_unique<FullScreenWidget>();
        overlay->hide();
        overlay->setContext(&m_context);
        overlay->startFunction(mode);
        if (mode == FullScreenWidget::Spotlight)
            overlay->showFullScreen();
        else
            overlay->show();
        return overlay;
    }
    static bool placeCursor(QPoint at)
    {
        QCursor::setPos(at);
        QDeadlineTimer deadline(5000);
        while (QCursor::pos() != at) {
            if (deadline.hasExpired())
                return false;
            QTest::qWait(10);
        }
        return true;
    }
    static void compositorRows()
    {
        QTest::addColumn<bool>("compositor");
        QTest::newRow("no compositor") << false;
        QTest::newRow("xcompmgr") << true;
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(!compositorSelectionOwned());
        m_context.settings = &m_setting;
        m_pattern.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_pattern));
    }
    void cleanupTestCase()
    {
        m_context.settings = nullptr;
        QVERIFY(m_compositor.stop());
    }

    // The compositing manager is asked of the X server each time.
    void translucencyFollowsTheCompositor()
    {
        QVERIFY(m_compositor.start());
        QVERIFY(WindowComposition::translucencyWorks());
        QVERIFY(m_compositor.stop());
        QVERIFY(!WindowComposition::translucencyWorks());
    }

    // Inside the circle the screen as it was, outside it dimmed; never black.
    void spotlight_data() { compositorRows(); }
    void spotlight()
    {
        QFETCH(bool, compositor);
        const QPoint cursor(600, 500);
        QVERIFY(prepare(compositor, cursor));
        m_setting.mKey_spotLightRadius = 100;
        const auto overlay = startEffect(FullScreenWidget::Spotlight);
        QVERIFY(QTest::qWaitForWindowExposed(overlay.get()));
        QCOMPARE(overlay->backdrop().isNull(), compositor);

        QList<QPoint> points;
        for (const QPoint& p : grid()) {
            const double d = distance(p, cursor);
            if (d < 95 || d > 105)
                points << p;
        }
        for (int dx : {-90, -50, 0, 50, 90})
            points << cursor + QPoint(dx, 0) << cursor + QPoint(0, dx);
        const Expectation expected = [cursor](QPoint p) {
            const QRgb under = patternAt(p.x(), p.y());
            return distance(p, cursor) < 100 ? under : dimmed(under);
        };
        const QString failure = waitForScreen(points, expected, 3);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // The dot, and around it the screen: the dot's window is its square and
    // shows only the circle, and the layer behind it shows nothing.
    void laser_data() { compositorRows(); }
    void laser()
    {
        QFETCH(bool, compositor);
        const QPoint cursor(300, 300);
        QVERIFY(prepare(compositor, cursor));
        m_setting.mKey_cursorRadius = 50;
        m_setting.mKey_cursorColor = QStringLiteral("#FF0000");
        const auto overlay = startEffect(FullScreenWidget::Laser);
        Magnifier* dot = overlay->magnifier();
        QVERIFY(QTest::qWaitForWindowExposed(dot));
        QCOMPARE(xwininfoGeometry(dot->winId()), QRect(250, 250, 100, 100));

        QList<QPoint> points = grid();
        for (const QPoint& corner : {QPoint(252, 252), QPoint(347, 252), QPoint(252, 347), QPoint(347, 347)})
            points << corner;
        points << cursor << cursor + QPoint(35, 0) << cursor + QPoint(0, -35);
        const Expectation expected = [cursor](QPoint p) {
            return distance(p, cursor) < 47 ? qRgb(255, 0, 0) : patternAt(p.x(), p.y());
        };
        points.erase(std::remove_if(points.begin(), points.end(),
                                    [cursor](QPoint p) {
                                        const double d = distance(p, cursor);
                                        return d >= 47 && d <= 53;
                                    }),
                     points.end());
        const QString failure = waitForScreen(points, expected, 1);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // The enlarged view centred on the cursor, and the screen around it.
    void magnifier_data() { compositorRows(); }
    void magnifier()
    {
        QFETCH(bool, compositor);
        const QPoint cursor(600, 500);
        QVERIFY(prepare(compositor, cursor));
        m_setting.mKey_magnifierSize = QStringLiteral("300*200");
        m_setting.mKey_magnifierRatio = 2.0;
        const auto overlay = startEffect(FullScreenWidget::Zoom);
        Magnifier* zoom = overlay->magnifier();
        QVERIFY(QTest::qWaitForWindowExposed(zoom));
        const QRect view(450, 400, 300, 200);
        QCOMPARE(zoom->geometry(), view);

        QList<QPoint> points;
        for (const QPoint& p : grid()) {
            if (!view.adjusted(-2, -2, 2, 2).contains(p))
                points << p;
        }
        // The middle of the view shows the pixel under the cursor, twice as
        // large: one step of the pattern every second pixel.
        points << cursor << cursor + QPoint(20, 10);
        const Expectation expected = [cursor](QPoint p) {
            if (p == cursor)
                return patternAt(p.x(), p.y());
            if (p == cursor + QPoint(20, 10))
                return patternAt(cursor.x() + 10, cursor.y() + 5);
            return patternAt(p.x(), p.y());
        };
        const QString failure = waitForScreen(points, expected, 2);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // The selected-text dialog before its click: the icon, and the screen
    // through the rest of its 50 x 100 window.
    void selectedTextIcon_data() { compositorRows(); }
    void selectedTextIcon()
    {
        QFETCH(bool, compositor);
        QVERIFY(prepare(compositor, QPoint(900, 900)));
        TranslationDialog dialog(TranslationDialog::SelectedText, nullptr,
                                 QStringLiteral("getword_tranFromLanguage"),
                                 QStringLiteral("getword_tranToLanguage"));
        dialog.setCollapsed(true);
        dialog.move(200, 200);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(xwininfoGeometry(dialog.winId()), QRect(200, 200, 50, 100));

        const ClickableLabel* label = dialog.form().lbToTranslate;
        const QImage icon = label->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32);
        const QRect iconRect =
            QStyle::alignedRect(Qt::LeftToRight, label->alignment(), icon.size(), label->contentsRect())
                .translated(label->mapToGlobal(QPoint(0, 0)));
        QList<QPoint> points;
        for (int y = 200; y < 300; y += 3)
            for (int x = 200; x < 250; x += 3)
                points << QPoint(x, y);
        // Whole icon pixels and clear ones; the half-clear rim is left out.
        points.erase(std::remove_if(points.begin(), points.end(),
                                    [&](QPoint p) {
                                        if (!iconRect.contains(p))
                                            return false;
                                        const int alpha = qAlpha(icon.pixel(p - iconRect.topLeft()));
                                        return alpha != 0 && alpha != 255;
                                    }),
                     points.end());
        const Expectation expected = [&](QPoint p) {
            if (iconRect.contains(p) && qAlpha(icon.pixel(p - iconRect.topLeft())) == 255)
                return icon.pixel(p - iconRect.topLeft());
            return patternAt(p.x(), p.y());
        };
        const QString failure = waitForScreen(points, expected, 2);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        dialog.hide();
    }
};

CORVANE_TEST_GUI_MAIN(TestScreenEffectsX11)
#include "tst_screeneffects_x11.moc"
