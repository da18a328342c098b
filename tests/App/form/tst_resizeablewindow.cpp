// The frameless window's move and resize handling on a real window (Xvfb).
#include "MouseDriver.h"
#include "TestMain.h"

#include "form/ResizeableWindow.h"

#include <memory>

using namespace MouseDriver;

namespace {

// Lies strictly between the minimum of 200x150 and the maximum of 800x600 set in init(), so it can
// grow and shrink in both directions.
const QRect kStart(100, 100, 400, 300);

} // namespace

class TestResizeableWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<ResizeableWindow> window;

    // The corner or edge point, moved by (dx, dy).
    static QPoint at(const QRect& frame, const QString& where, int dx, int dy)
    {
        // Starts in the centre and lets each word in the name replace one coordinate, so "top"
        // keeps the middle x and "middle" changes nothing. QRect edges are inclusive: the
        // bottom-right of kStart is (499, 399).
        QPoint p = frame.center();
        if (where.contains("top"))
            p.setY(frame.top());
        if (where.contains("bottom"))
            p.setY(frame.bottom());
        if (where.contains("left"))
            p.setX(frame.left());
        if (where.contains("right"))
            p.setX(frame.right());
        return p + QPoint(dx, dy);
    }

    void showAt(const QRect& geometry)
    {
        window->setGeometry(geometry);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The X server applies the geometry later, so a drag must not start before it has arrived.
        // A failed check returns from this helper only; the calling test runs on but is marked as
        // failed.
        QTRY_COMPARE(window->frameGeometry(), geometry);
    }

private slots:
    void init()
    {
        window = std::make_unique<ResizeableWindow>();
        // Without a frame, frameGeometry() equals the geometry that was set, and the tests compare
        // the two directly.
        window->setWindowFlags(Qt::FramelessWindowHint);
        window->setMinimumSize(200, 150);
        window->setMaximumSize(800, 600);
        showAt(kStart);
    }
    void cleanup() { window.reset(); }

    void hoverRegions_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QPoint>("offset");
        QTest::addColumn<int>("region");
        QTest::addColumn<int>("shape");
        // Region values add up by edge: top 1, bottom 2, left 4, right 8. Top-left is therefore 1
        // + 4 = 5 and bottom-right 2 + 8 = 10. The border reaches 3 pixels inward; at 4 the window
        // counts as inside and the region is 0.
        QTest::newRow("3 inside top-left") << "top-left" << QPoint(3, 3) << 5 << int(Qt::SizeFDiagCursor);
        QTest::newRow("4 inside top-left") << "top-left" << QPoint(4, 4) << 0 << int(Qt::ArrowCursor);
        QTest::newRow("on the top-left corner")
            << "top-left" << QPoint(0, 0) << 5 << int(Qt::SizeFDiagCursor);
        QTest::newRow("top-right") << "top-right" << QPoint(-2, 2) << 9 << int(Qt::SizeBDiagCursor);
        QTest::newRow("top") << "top" << QPoint(0, 1) << 1 << int(Qt::SizeVerCursor);
        QTest::newRow("bottom-left") << "bottom-left" << QPoint(3, -3) << 6 << int(Qt::SizeBDiagCursor);
        QTest::newRow("bottom-right") << "bottom-right" << QPoint(-1, -1) << 10 << int(Qt::SizeFDiagCursor);
        QTest::newRow("bottom") << "bottom" << QPoint(0, -3) << 2 << int(Qt::SizeVerCursor);
        QTest::newRow("left") << "left" << QPoint(2, 0) << 4 << int(Qt::SizeHorCursor);
        QTest::newRow("right") << "right" << QPoint(-3, 0) << 8 << int(Qt::SizeHorCursor);
        QTest::newRow("4 inside the right edge") << "right" << QPoint(-4, 0) << 0 << int(Qt::ArrowCursor);
        QTest::newRow("middle") << "middle" << QPoint(0, 0) << 0 << int(Qt::ArrowCursor);
    }
    void hoverRegions()
    {
        QFETCH(QString, where);
        QFETCH(QPoint, offset);
        QFETCH(int, region);
        QFETCH(int, shape);
        hover(window.get(), at(window->frameGeometry(), where, offset.x(), offset.y()));
        QCOMPARE(window->resizeRegion(), region);
        QCOMPARE(int(window->cursor().shape()), shape);
    }

    // Each drag starts from a window at a size limit.
    void dragAtLimits_data()
    {
        QTest::addColumn<QRect>("start");
        QTest::addColumn<QString>("edge");
        QTest::addColumn<QPoint>("drag");
        QTest::addColumn<QRect>("expected");
        // Each of these three sits at a limit in one direction only, so a refused drag can be
        // blamed on that limit.
        const QRect narrow(100, 100, 200, 300);
        const QRect low(100, 100, 400, 150);
        const QRect widest(100, 100, 800, 300);
        QTest::newRow("min width, left edge inward") << narrow << "left" << QPoint(50, 0) << narrow;
        // The right edge stays at x = 299 while the left one moves to 50, so the width grows from
        // 200 to 250.
        QTest::newRow("min width, left edge outward")
            << narrow << "left" << QPoint(-50, 0) << QRect(QPoint(50, 100), narrow.bottomRight());
        QTest::newRow("min height, bottom edge up") << low << "bottom" << QPoint(0, -40) << low;
        // The bottom edge goes from 249 to 289, which makes the height 190 with the top unchanged.
        QTest::newRow("min height, bottom edge down")
            << low << "bottom" << QPoint(0, 40) << QRect(QPoint(100, 100), low.bottomRight() + QPoint(0, 40));
        // A refused drag on the top or left edge must not shift the position either, or the window
        // would slide along at its minimum size.
        QTest::newRow("min height, top edge down") << low << "top" << QPoint(0, 30) << low;
        QTest::newRow("max width, right edge outward") << widest << "right" << QPoint(40, 0) << widest;
        QTest::newRow("max width, right edge inward")
            << widest << "right" << QPoint(-40, 0)
            << QRect(QPoint(100, 100), widest.bottomRight() - QPoint(40, 0));
        // Both coordinates change at once: the window becomes 420x310 with its bottom-right corner
        // fixed.
        QTest::newRow("between limits, top-left corner")
            << kStart << "top-left" << QPoint(-20, -10) << QRect(QPoint(80, 90), kStart.bottomRight());
        QTest::newRow("between limits, bottom-right corner")
            << kStart << "bottom-right" << QPoint(30, 20)
            << QRect(kStart.topLeft(), kStart.bottomRight() + QPoint(30, 20));
    }
    void dragAtLimits()
    {
        QFETCH(QRect, start);
        QFETCH(QString, edge);
        QFETCH(QPoint, drag);
        QFETCH(QRect, expected);
        showAt(start);
        const QPoint grip = at(start, edge, 0, 0);
        // The region is detected while the pointer moves without a button, so the hover has to
        // come before the press. The check below makes sure the drag resizes and doesn't move the
        // window.
        hover(window.get(), grip);
        QVERIFY(window->resizeRegion() != 0);
        press(window.get(), grip);
        dragTo(window.get(), grip + drag);
        QTRY_COMPARE(window->frameGeometry(), expected);
        QTest::qWait(50); // a refused drag stays refused
        QCOMPARE(window->frameGeometry(), expected);
    }

    void dragInTheMiddleMoves()
    {
        const QPoint grip = kStart.center();
        hover(window.get(), grip);
        QCOMPARE(window->resizeRegion(), 0);
        press(window.get(), grip);
        dragTo(window.get(), grip + QPoint(30, 20));
        QTRY_COMPARE(window->frameGeometry(), kStart.translated(30, 20));
        // Offsets count from the point where the button went down, not from the previous step:
        // after (30, 20) the window ends at (-10, 5) from its start.
        dragTo(window.get(), grip + QPoint(-10, 5));
        QTRY_COMPARE(window->frameGeometry(), kStart.translated(-10, 5));
    }

    void releaseDetectsTheRegionAgain()
    {
        const QPoint grip = at(kStart, "right", 0, 0);
        hover(window.get(), grip);
        QCOMPARE(window->resizeRegion(), 8);
        press(window.get(), grip);
        dragTo(window.get(), grip + QPoint(25, 0));
        QTRY_COMPARE(window->width(), kStart.width() + 25);
        // Let go in the middle of the window: no region, arrow cursor.
        warp(window->frameGeometry().center());
        release(window.get(), window->frameGeometry().center());
        // No hover happens after the release, so the region and the cursor must have been worked
        // out again by the release itself.
        QCOMPARE(window->resizeRegion(), 0);
        QCOMPARE(window->cursor().shape(), Qt::ArrowCursor);
    }

    void eventsGoOnToTheParent()
    {
        const QPoint grip = kStart.center();
        // send() has to give false for move, press and release alike: the window reacts to them
        // but leaves them unaccepted, so a parent still gets them.
        QVERIFY(!send(window.get(), QEvent::MouseMove, grip, Qt::NoButton, Qt::NoButton));
        QVERIFY(!send(window.get(), QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton));
        QVERIFY(!send(window.get(), QEvent::MouseButtonRelease, grip, Qt::LeftButton, Qt::NoButton));
    }

    void rightButtonDragDoesNotMove()
    {
        const QPoint grip = kStart.center();
        hover(window.get(), grip);
        send(window.get(), QEvent::MouseButtonPress, grip, Qt::RightButton, Qt::RightButton);
        // The right button is held during the move, so the window must look at which button is
        // down and not just at whether one is.
        send(window.get(), QEvent::MouseMove, grip + QPoint(40, 40), Qt::NoButton, Qt::RightButton);
        // Geometry changes arrive late, so a wrong move needs this time to show up.
        QTest::qWait(50);
        QCOMPARE(window->frameGeometry(), kStart);
    }
};

CORVANE_TEST_GUI_MAIN(TestResizeableWindow)
#include "tst_resizeablewindow.moc"
