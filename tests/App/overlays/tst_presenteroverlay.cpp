/*
 * Checks the presenter overlay and its magnifier window: stepping through the sizes, placing and
 * drawing the laser dot, cutting out and enlarging the screen patch, and redrawing the spotlight.
 * Overlay tests write the record, place the cursor, call startFunction() with a mode, then step a
 * level or force a redraw and read back the record, the magnifier or the spotlight image. The
 * cursor is placed before the start because the first picture is drawn around it. The patch tests
 * use a Magnifier alone and give it a made-up screen, so their pixels can be worked out exactly.
 */
#include "LogCollector.h"
#include "TestMain.h"

#include "config/setting/PointerSetting.h"
#include "device/DeviceContext.h"
#include "form/floating/FullScreenWidget.h"
#include "form/floating/Magnifier.h"

#include <QCursor>
#include <QImage>
#include <QPainter>

namespace {

// What a patch holds where it reaches past the screen. It is not quite black, so a pixel left
// plain black would fail the comparison.
const QRgb kOutside = qRgb(0, 0, 2);

// A device whose pointer record the overlay reads and writes.
struct BoundOverlay
{
    BoundOverlay()
    {
        context.settings = &setting;
        overlay.hide();
        overlay.setContext(&context);
    }
    // Runs before the members are destroyed. The overlay then goes first, while its context still
    // exists but no longer points at the record.
    ~BoundOverlay() { context.settings = nullptr; }

    PointerSetting setting;
    DeviceContext context;
    FullScreenWidget overlay;
};

// RGB32 has no alpha of its own, so pixel() reports every pixel as opaque and the results compare
// directly with qRgb() values.
QImage solid(QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

} // namespace

class TestPresenterOverlay : public QObject
{
    Q_OBJECT

private slots:
    // Trace is the lowest level, so no line the tests look for is filtered out by severity.
    void initTestCase() { TestSupport::installLogCollector(QsLogging::TraceLevel); }

    void levelStep_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QVariant>("current");
        QTest::addColumn<bool>("up");
        QTest::addColumn<QVariant>("next"); // invalid: unchanged
        QTest::addColumn<bool>("found");

        // An invalid variant as the result means that the setting stays as it is.
        const QVariant none;
        QTest::newRow("spot 100 up") << 0 << QVariant(100) << true << QVariant(200) << true;
        // Being at an end is not an error: nothing changes, but the value still counts as found.
        QTest::newRow("spot 100 down, first end") << 0 << QVariant(100) << false << none << true;
        QTest::newRow("spot 300 up, last end") << 0 << QVariant(300) << true << none << true;
        // A number stored as text has to match the numeric level: "200" steps to 300 just as 200
        // would.
        QTest::newRow("spot text 200 up") << 0 << QVariant(QStringLiteral("200")) << true << QVariant(300) << true;
        // An unlisted value behaves as if it stood just before the first level: 150 steps up to
        // 100, the first entry, and down to nothing. Both report that it was not found.
        QTest::newRow("spot 150 up, not listed") << 0 << QVariant(150) << true << QVariant(100) << false;
        QTest::newRow("spot 150 down, not listed") << 0 << QVariant(150) << false << none << false;
        QTest::newRow("zoom 600*400 up, last end") << 1 << QVariant(QStringLiteral("600*400")) << true << none << true;
        QTest::newRow("zoom 400*266 down")
            << 1 << QVariant(QStringLiteral("400*266")) << false << QVariant(QStringLiteral("300*200")) << true;
        // The same rule for sizes means that "up" can shrink the magnifier: 500*300 goes to the
        // first entry, 300*200.
        QTest::newRow("zoom 500*300 up, not listed")
            << 1 << QVariant(QStringLiteral("500*300")) << true << QVariant(QStringLiteral("300*200")) << false;
        QTest::newRow("laser 25 down, first end") << 2 << QVariant(25) << false << none << true;
        QTest::newRow("laser 100 up, last end") << 2 << QVariant(100) << true << none << true;
        QTest::newRow("laser 25 up") << 2 << QVariant(25) << true << QVariant(50) << true;
        // This mode has no level list, so even 100, which is a spotlight level, is not found and
        // gives no result.
        QTest::newRow("no mode") << -2 << QVariant(100) << true << none << false;
    }

    void levelStep()
    {
        QFETCH(int, mode);
        QFETCH(QVariant, current);
        QFETCH(bool, up);
        QFETCH(QVariant, next);
        QFETCH(bool, found);
        // Starts as the opposite of what is expected, so the test fails if levelStep() leaves the
        // flag unset.
        bool wasFound = !found;
        const QVariant got = FullScreenWidget::levelStep(FullScreenWidget::levelList(mode), current, up, &wasFound);
        QCOMPARE(got.isValid(), next.isValid());
        // Compared as text, so a result held as a number and one held as a string are equal when
        // they read the same.
        if (next.isValid())
            QCOMPARE(got.toString(), next.toString());
        QCOMPARE(wasFound, found);
    }

    // The level lines name the value itself, as a number or a size.
    void levelLogNamesTheValue_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QVariant>("current");
        QTest::addColumn<bool>("up");
        QTest::addColumn<QString>("line");
        QTest::newRow("spotlight radius not listed") << int(FullScreenWidget::Spotlight) << QVariant(150)
                                                     << false << "调节档位时没有找到对应的档位:  150";
        QTest::newRow("spotlight radius stepped")
            << int(FullScreenWidget::Spotlight) << QVariant(100) << true << "完成聚光灯的设置...:  200";
        QTest::newRow("laser radius stepped")
            << int(FullScreenWidget::Laser) << QVariant(25) << true << "完成电子光标的设置...:  50";
        QTest::newRow("magnifier size stepped")
            << int(FullScreenWidget::Zoom) << QVariant(QStringLiteral("400*266")) << false
            << "完成放大镜的设置...:  300*200";
    }
    void levelLogNamesTheValue()
    {
        QFETCH(int, mode);
        QFETCH(QVariant, current);
        QFETCH(bool, up);
        QFETCH(QString, line);
        BoundOverlay bound;
        QCursor::setPos(300, 200);
        // All three settings get the value, and only the one belonging to the mode matters. For
        // "400*266" toInt() gives 0, which the zoom mode does not use.
        bound.setting.mKey_spotLightRadius = current.toInt();
        bound.setting.mKey_cursorRadius = current.toInt();
        bound.setting.mKey_magnifierSize = current.toString();
        bound.overlay.startFunction(mode);
        // Drops what starting the mode has logged, so that the count below covers the level step
        // alone.
        TestSupport::takeLog();
        bound.overlay.adjustLevel(up);
        const QStringList log = TestSupport::takeLog();
        // The text before the first colon picks out the line, which must appear once. The next
        // check then compares its end with the full text, value included, so a wrong number shows
        // up as a mismatch and not as a missing line.
        QCOMPARE(log.filter(line.section(QLatin1Char(':'), 0, 0)).size(), 1);
        QVERIFY2(log.filter(line.section(QLatin1Char(':'), 0, 0)).first().trimmed().endsWith(line),
                 qPrintable(log.join('\n')));
        // Streaming a QVariant to the log directly would print its type name around the value.
        QCOMPARE(TestSupport::countLines(log, QStringLiteral("QVariant")), 0);
        bound.overlay.stopFunction();
    }

    // The running mode's setting steps in memory, without a change
    // notification, and is applied at once.
    void levelUpWritesTheRecordSilently()
    {
        BoundOverlay bound;
        int notified = 0;
        // Counts notifications for the whole test, including the direct assignments to the fields
        // below, which must not raise any either.
        bound.setting.addListener([&](const QString&, const QVariant&, const QVariant&) { ++notified; });
        QCursor::setPos(300, 200);

        bound.setting.mKey_cursorRadius = 25;
        bound.overlay.startFunction(FullScreenWidget::Laser);
        bound.overlay.levelUp();
        QCOMPARE(bound.setting.mKey_cursorRadius, 50);
        // The window is twice the radius in each direction, so the new radius of 50 gives 100 by
        // 100 without a restart.
        QCOMPARE(bound.overlay.magnifier()->size(), QSize(100, 100));

        bound.overlay.stopFunction();
        // Not one of the levels 100, 200 and 300. Stepping down must leave it and log the miss,
        // while stepping up brings it to 100.
        bound.setting.mKey_spotLightRadius = 150;
        bound.overlay.startFunction(FullScreenWidget::Spotlight);
        TestSupport::takeLog();
        bound.overlay.levelDown();
        QCOMPARE(bound.setting.mKey_spotLightRadius, 150);
        QCOMPARE(TestSupport::countLines(TestSupport::takeLog(), QStringLiteral("调节档位时没有找到对应的档位: ")), 1);
        bound.overlay.levelUp();
        QCOMPARE(bound.setting.mKey_spotLightRadius, 100);
        QCOMPARE(notified, 0);
        bound.overlay.stopFunction();
    }

    void sourceSize_data()
    {
        QTest::addColumn<QSize>("display");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QSize>("source");
        QTest::newRow("600*400 at 2") << QSize(600, 400) << 2.0 << QSize(300, 200);
        // 400 / 3 is 133.3 and 266 / 3 is 88.7. The fraction is cut off, not rounded, so the
        // height is 88.
        QTest::newRow("400*266 at 3, truncated") << QSize(400, 266) << 3.0 << QSize(133, 88);
        QTest::newRow("300*200 at 1.5") << QSize(300, 200) << 1.5 << QSize(200, 133);
        QTest::newRow("unparsable size") << QSize(0, 0) << 2.0 << QSize(0, 0);
    }

    void sourceSize()
    {
        QFETCH(QSize, display);
        QFETCH(double, ratio);
        QFETCH(QSize, source);
        // Both orders of the setters give the same source.
        Magnifier ratioFirst;
        // Each setter has to work out the source again from both values. If only one did, one of
        // the two orders would end with a stale size.
        ratioFirst.setRatio(ratio);
        ratioFirst.setDisplaySize(display.width(), display.height());
        QCOMPARE(ratioFirst.sourceSize(), source);
        Magnifier sizeFirst;
        sizeFirst.setDisplaySize(display.width(), display.height());
        sizeFirst.setRatio(ratio);
        QCOMPARE(sizeFirst.sourceSize(), source);
    }

    void patchAtTheScreenEdge_data()
    {
        QTest::addColumn<QPoint>("local");
        QTest::addColumn<QRect>("inside"); // the patch part taken from the image
        // The patch is 20 by 10 and centred, so it starts at the local point minus (10, 5). At (0,
        // 0) it covers x -10 to 9 and y -5 to 4, and the screen begins at patch pixel (10, 5).
        QTest::newRow("top-left corner") << QPoint(0, 0) << QRect(10, 5, 10, 5);
        // One past the last pixel of the 100 by 80 screen. The patch starts at (90, 75), so only
        // its first 10 columns and 5 rows lie on the screen.
        QTest::newRow("bottom-right corner") << QPoint(100, 80) << QRect(0, 0, 10, 5);
        // The patch starts at x = -7, so 7 columns fall outside and 13 remain. Its rows, 35 to 44,
        // are all on the screen.
        QTest::newRow("left edge") << QPoint(3, 40) << QRect(7, 0, 13, 10);
        QTest::newRow("inside") << QPoint(50, 40) << QRect(0, 0, 20, 10);
    }

    void patchAtTheScreenEdge()
    {
        QFETCH(QPoint, local);
        QFETCH(QRect, inside);
        const QImage screen = solid(QSize(100, 80), QColor(200, 10, 10));
        const QImage patch = Magnifier::patchAt(screen, local, QSize(20, 10));
        // At an edge the patch keeps its full size and is padded, not clipped, so the cursor's
        // place stays in its middle.
        QCOMPARE(patch.size(), QSize(20, 10));
        QCOMPARE(patch.format(), QImage::Format_RGB888);
        for (int y = 0; y < patch.height(); ++y)
            for (int x = 0; x < patch.width(); ++x)
                QCOMPARE(patch.pixel(x, y), inside.contains(x, y) ? qRgb(200, 10, 10) : kOutside);
    }

    // A gradient shows that the pixels keep their places.
    void ratioOneIsUnscaled()
    {
        QImage screen(200, 100, QImage::Format_RGB32);
        // Red holds x and green holds y, so a pixel's colour tells where it came from. Both sides
        // stay below 256, so no value wraps.
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x)
                screen.setPixel(x, y, qRgb(x, y, 7));
        Magnifier magnifier;
        magnifier.setRatio(1.0);
        magnifier.setDisplaySize(40, 20);
        magnifier.applyFixedSize(QSize(40, 20));
        magnifier.setSource(QRect(0, 0, 200, 100), screen);
        magnifier.followCursor(QPoint(60, 30));
        QVERIFY(magnifier.isZoomReady());
        // At ratio 1 the picture must be the cut-out patch itself, with no scaling step that could
        // blur or shift it.
        QCOMPARE(magnifier.zoomedImage(), Magnifier::patchAt(screen, QPoint(60, 30), QSize(40, 20)));
        // Half of 40 by 20 is taken off the cursor at (60, 30), which puts the corner at (40, 20).
        QCOMPARE(magnifier.geometry(), QRect(40, 20, 40, 20));

        QImage rendered(magnifier.size(), QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, and render() may not cover all of them.
        rendered.fill(Qt::transparent);
        magnifier.render(&rendered);
        QCOMPARE(rendered.pixel(0, 0), qRgb(33, 33, 33));     // the frame
        QCOMPARE(rendered.pixel(11, 6), qRgb(50, 25, 7)); // patch (10, 5), screen (50, 25), drawn at (1, 1) + (10, 5)
        QCOMPARE(rendered.pixel(21, 11), qRgb(60, 30, 7)); // the cursor's pixel
    }

    void ratioTwoScalesToTheDisplayWidth()
    {
        Magnifier magnifier;
        magnifier.setRatio(2.0);
        magnifier.setDisplaySize(60, 40);
        // One flat colour, so smoothing during the enlargement can't change the pixel checked
        // below.
        magnifier.setSource(QRect(0, 0, 200, 100), solid(QSize(200, 100), Qt::green));
        magnifier.followCursor(QPoint(100, 50));
        // The source is 60 / 2 by 40 / 2, a patch of 30 by 20, which is scaled back up to the
        // display size. No window size was set here, so the picture depends on the display size
        // alone.
        QCOMPARE(magnifier.zoomedImage().size(), QSize(60, 40));
        QCOMPARE(magnifier.zoomedImage().pixel(30, 20), qRgb(0, 255, 0));
    }

    void laserWindowIsCentredOnTheCursor_data()
    {
        QTest::addColumn<int>("radius");
        QTest::addColumn<QPoint>("cursor");
        QTest::newRow("25 at (300, 200)") << 25 << QPoint(300, 200);
        // The dot reaches past the screen: its window starts at (-80, -70) and must not be pushed
        // back inside.
        QTest::newRow("100 near the corner") << 100 << QPoint(20, 30);
    }

    void laserWindowIsCentredOnTheCursor()
    {
        QFETCH(int, radius);
        QFETCH(QPoint, cursor);
        BoundOverlay bound;
        bound.setting.mKey_cursorRadius = radius;
        bound.setting.mKey_cursorColor = QStringLiteral("#00FF00");
        QCursor::setPos(cursor);
        bound.overlay.startFunction(FullScreenWidget::Laser);
        Magnifier* dot = bound.overlay.magnifier();
        QVERIFY(dot->isVisible());
        // For a radius of 25 at (300, 200) this is a 50 by 50 window starting at (275, 175).
        QCOMPARE(dot->geometry(), QRect(cursor - QPoint(radius, radius), QSize(2 * radius, 2 * radius)));
        QCOMPARE(dot->color(), QColor(0, 255, 0));
        QImage rendered(dot->size(), QImage::Format_ARGB32);
        rendered.fill(Qt::transparent);
        dot->render(&rendered);
        QCOMPARE(rendered.pixel(radius, radius), qRgb(0, 255, 0));
        // The window is square but the dot is round, so its corner has to stay fully transparent.
        QCOMPARE(qAlpha(rendered.pixel(0, 0)), 0);
        // The dot follows the cursor at the next tick.
        QCursor::setPos(cursor + QPoint(7, 9));
        // Called by hand, so the test need not wait for the timer.
        bound.overlay.onTick();
        QCOMPARE(dot->geometry().center(), QRect(cursor + QPoint(7, 9) - QPoint(radius, radius),
                                                 QSize(2 * radius, 2 * radius)).center());
        bound.overlay.stopFunction();
        QVERIFY(dot->isHidden());
        QVERIFY(!bound.overlay.tickTimer().isActive());
    }

    void spotlightRedrawsOnlyWhenTheCursorMoves()
    {
        BoundOverlay bound;
        bound.setting.mKey_spotLightRadius = 100;
        QCursor::setPos(300, 250);
        bound.overlay.startFunction(FullScreenWidget::Spotlight);
        QVERIFY(bound.overlay.tickTimer().isActive());
        QCOMPARE(bound.overlay.tickTimer().interval(), 40);
        QVERIFY(bound.overlay.isSpotlightReady());
        // Kept to show later that a redraw reuses this image instead of allocating another.
        const QImage* image = bound.overlay.spotlightImage();
        QVERIFY(image);
        QCOMPARE(qAlpha(image->pixel(300, 250)), 0);
        // 120 pixels from the centre is outside the radius of 100, where the layer dims the screen
        // with alpha 150. Inside the circle alpha is 0.
        QCOMPARE(qAlpha(image->pixel(300 + 120, 250)), 150);

        // Still: no redraw, however many ticks.
        QVERIFY(!bound.overlay.renderSpotlight(QCursor::pos()));
        bound.overlay.onTick();
        QVERIFY(!bound.overlay.renderSpotlight(QCursor::pos()));
        // Moved: redrawn around the new place, in the same image.
        QCursor::setPos(500, 250);
        // Nothing between the move and this call runs the event loop, so a timer tick can't draw
        // first and turn the result into false.
        QVERIFY(bound.overlay.renderSpotlight(QCursor::pos()));
        QCOMPARE(bound.overlay.spotlightImage(), image);
        QCOMPARE(qAlpha(image->pixel(500, 250)), 0);
        // The old centre is now 200 pixels from the cursor, so it must be dimmed again. Clearing
        // the new circle without restoring the old one would leave two holes.
        QCOMPARE(qAlpha(image->pixel(300, 250)), 150);
    }

    void spotlightRestartOnTheSamePixelDrawsAtOnce()
    {
        BoundOverlay bound;
        QCursor::setPos(200, 200);
        bound.overlay.startFunction(FullScreenWidget::Spotlight);
        bound.overlay.stopFunction();
        QCOMPARE(bound.overlay.mode(), int(FullScreenWidget::None));
        // Stopping drops the image, so the next start has nothing to show until it draws again.
        QVERIFY(!bound.overlay.spotlightImage());

        bound.overlay.startFunction(FullScreenWidget::Spotlight);
        // The cursor hasn't moved since the first run. Had the stop kept the last drawn position,
        // the check for an unmoved cursor would skip this draw and leave the new image empty.
        QVERIFY(bound.overlay.isSpotlightReady());
        QVERIFY(bound.overlay.spotlightImage());
        QCOMPARE(qAlpha(bound.overlay.spotlightImage()->pixel(200, 200)), 0);
        bound.overlay.stopFunction();
    }

    // The overlay covers the screen under the cursor and the magnifier sits
    // centred on it, the size of the setting.
    void magnifierFollowsTheSettings()
    {
        BoundOverlay bound;
        bound.setting.mKey_magnifierSize = QStringLiteral("300*200");
        bound.setting.mKey_magnifierRatio = 3.0;
        QCursor::setPos(400, 300);
        bound.overlay.startFunction(FullScreenWidget::Zoom);
        Magnifier* zoom = bound.overlay.magnifier();
        // 300 / 3 is 100, and 200 / 3 is 66.7, cut to 66.
        QCOMPARE(zoom->sourceSize(), QSize(100, 66));
        // Half the size, (150, 100), is taken off the cursor at (400, 300).
        QCOMPARE(zoom->geometry(), QRect(250, 200, 300, 200));
        QVERIFY(zoom->isZoomReady());
        bound.overlay.levelUp();
        QCOMPARE(bound.setting.mKey_magnifierSize, QStringLiteral("400*266"));
        // The step reaches the open window at once, not only the record.
        QCOMPARE(zoom->size(), QSize(400, 266));
        bound.overlay.stopFunction();
    }
};

// The test class is declared in a source file, not a header, so its moc output has to be included
// after it.
CORVANE_TEST_GUI_MAIN(TestPresenterOverlay)
#include "tst_presenteroverlay.moc"
