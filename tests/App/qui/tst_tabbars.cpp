// The main window's tab bar, tab widget and tab strip; the mouse forwarding on
// a real window (Xvfb).
#include "../form/MainWindowFixture.h"
#include "../form/MouseDriver.h"
#include "TestMain.h"

#include "device/DeviceContext.h"
#include "device/IDeviceLogic.h"
#include "qui/control/ExTabBar.h"
#include "qui/control/ZTabBar.h"
#include "util/IconHelper.h"

#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

using namespace MouseDriver;

namespace {

// Remembers which tabs it was asked to paint.
class PaintLogic : public IDeviceLogic
{
public:
    using IDeviceLogic::IDeviceLogic;
    // Tab indexes in the order they were painted, with repeats kept.
    QList<int> painted;
    // Draws nothing itself. It returns true for every element but records only whole tabs, so
    // other parts of the bar do not add entries.
    bool drawControl(QStyle::ControlElement element, const QStyleOption*, QPainter*, const QWidget*,
                     const QVariant& tabIndex) override
    {
        if (element == QStyle::CE_TabBarTab)
            painted << tabIndex.toInt();
        return true;
    }
};

// A context whose logic records the painting.
struct PaintedDevice
{
    // The logic is built on this object's own context and then stored in it, so a bar that is
    // given only the context can reach the recorder. The context's address must stay valid while a
    // bar refers to it.
    PaintedDevice()
    {
        logic = new PaintLogic(&context);
        context.logic = logic;
    }
    DeviceContext context;
    PaintLogic* logic = nullptr;
};

// The type is set after the tab exists, because a type for a missing index is ignored. Labels
// count from the bar's current size, so an empty bar starts with "tab 0".
void addTabs(ZTabBar* bar, const QList<int>& types)
{
    for (int type : types)
        bar->setTabType(bar->addTab(QStringLiteral("tab %1").arg(bar->count())), type);
}

} // namespace

class TestTabBars : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test. AppHelper outlives the tests, while the windows they use are locals,
    // so a main widget left set would point to a destroyed object.
    void cleanup() { AppHelper::instance()->setMainWidget(nullptr); }

    void findTab_data()
    {
        QTest::addColumn<QList<int>>("types");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("found");
        // For type 1, the tab at the index wins if it matches: {0, 1, 1} with index 2 gives 2.
        // Otherwise the first match is taken, so index 0 gives 1.
        QTest::newRow("device tab at the index") << QList<int>{0, 1, 1} << 2 << 1 << 2;
        QTest::newRow("first device tab") << QList<int>{0, 1, 1} << 0 << 1 << 1;
        QTest::newRow("no device tab") << QList<int>{0, 0} << 0 << 1 << -1;
        // Type 0 does not prefer the tab at the index: index 1 is itself of type 0, yet the result
        // is 0.
        QTest::newRow("type 0 gives the first other tab") << QList<int>{0, 0} << 1 << 0 << 0;
        // An index outside the bar gives -1 even when a matching tab exists, here tab 1. The
        // negative index below behaves the same way.
        QTest::newRow("index past the tabs") << QList<int>{0, 1, 0} << 5 << 1 << -1;
        QTest::newRow("negative index") << QList<int>{1} << -1 << 1 << -1;
        QTest::newRow("no tabs") << QList<int>{} << 0 << 0 << -1;
    }
    void findTab()
    {
        QFETCH(QList<int>, types);
        QFETCH(int, index);
        QFETCH(int, type);
        QFETCH(int, found);
        ZTabBar bar;
        addTabs(&bar, types);
        QCOMPARE(bar.findTab(index, type), found);
    }

    // The entries travel with their tabs: what another tab's insertion,
    // removal or move shifts, the tab's own device and type follow.
    void entriesFollowTheirTabs()
    {
        PaintedDevice device;
        ZTabBar bar;
        addTabs(&bar, {0, 1});
        bar.setTabContext(1, &device.context);

        // Inserting in front shifts both old tabs by one. The device tab goes from 1 to 2, and its
        // context and type go with it, while the new tab starts without a context.
        bar.insertTab(0, QStringLiteral("ai page"));
        QCOMPARE(bar.tabContexts(), (QVector<DeviceContext*>{nullptr, nullptr, &device.context}));
        QCOMPARE(bar.findTab(0, 1), 2);
        QCOMPARE(bar.tabType(1), 0);

        // Moving the last tab to the front carries its entry along, and the two tabs it passes
        // shift right.
        bar.moveTab(2, 0);
        QCOMPARE(bar.tabContext(0), &device.context);
        QCOMPARE(bar.findTab(1, 1), 0);

        // Both calls use index 1, because the first removal moves the tab from index 2 into its
        // place. Only the device tab is left.
        bar.removeTab(1);
        bar.removeTab(1);
        QCOMPARE(bar.count(), 1);
        QCOMPARE(bar.tabContexts(), (QVector<DeviceContext*>{&device.context}));
        QCOMPARE(bar.findTab(0, 1), 0);

        // Removing the last tab must leave no stale entry for a later lookup to find.
        bar.removeTab(0);
        QVERIFY(bar.tabContexts().isEmpty());
        QCOMPARE(bar.findTab(0, 1), -1);
    }

    void paintingAsksTheDeviceOfEachDeviceTab()
    {
        PaintedDevice device;
        PaintedDevice other;
        ZTabBar bar;
        addTabs(&bar, {1, 0});
        bar.setTabContext(0, &device.context);
        bar.setTabContext(1, &other.context); // not a device tab: not painted by its logic
        // The insertion moves the device tab from 0 to 1. The recorded index must be 1, the
        // position at painting time and not the one where the context was set.
        bar.insertTab(0, QStringLiteral("new first"));
        // The bar needs room for its tabs to be painted; grab() then renders it without showing
        // it.
        bar.resize(bar.sizeHint());
        bar.grab();
        QCOMPARE(device.logic->painted, QList<int>{1});
        QVERIFY(other.logic->painted.isEmpty());
    }

    void contextsOnlyForExistingTabs()
    {
        PaintedDevice device;
        ZTabBar bar;
        // On a bar without tabs, positive and negative indexes are both ignored, and no entries
        // are created to fill the gap.
        bar.setTabContext(3, &device.context);
        bar.setTabType(3, 1);
        bar.setTabContext(-1, &device.context);
        QVERIFY(bar.tabContexts().isEmpty());
        addTabs(&bar, {1, 1, 0});
        bar.setTabContext(0, &device.context);
        // Two tabs may share one context. removeTabContext(0) clears that tab alone and keeps its
        // slot as null, so the list still has one entry per tab.
        bar.setTabContext(1, &device.context);
        bar.removeTabContext(0);
        QCOMPARE(bar.tabContexts(), (QVector<DeviceContext*>{nullptr, &device.context, nullptr}));
        bar.setTabContext(0, &device.context);
        // Forgetting works by context and not by index: it clears both tabs that hold it, while
        // the tabs stay.
        bar.forgetContext(&device.context);
        QCOMPARE(bar.tabContexts(), (QVector<DeviceContext*>{nullptr, nullptr, nullptr}));
    }

    void tabSizes_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("baseWidth");
        QTest::addColumn<int>("height");
        // The unscaled base is 150 wide for a device tab and 80 for another, with a height of 60.
        // Each is multiplied by the scale, divided by the ratio and truncated: 150 * 1.5 / 2 =
        // 112.5 gives 112, and 60 * 1.5 / 2 gives 45.
        QTest::newRow("device tab, scale 1.5") << 1 << 1.5 << 1.0 << 225 << 90;
        QTest::newRow("other tab, scale 1.5") << 0 << 1.5 << 1.0 << 120 << 90;
        QTest::newRow("device tab, ratio 2") << 1 << 1.5 << 2.0 << 112 << 45;
        QTest::newRow("other tab, defaults") << 0 << 1.0 << 1.0 << 80 << 60;
        QTest::newRow("device tab, ratio 1.25 truncated") << 1 << 1.0 << 1.25 << 120 << 48;
    }
    void tabSizes()
    {
        QFETCH(int, type);
        QFETCH(double, scale);
        QFETCH(double, ratio);
        QFETCH(int, baseWidth);
        QFETCH(int, height);
        ZTabBar bar;
        // Without this the single tab could stretch over the 1000 pixels set below, and its width
        // would no longer equal the hint.
        bar.setExpanding(false);
        QCOMPARE(bar.scale(), 1.0);
        QCOMPARE(bar.pixelRatio(), 1.0);
        addTabs(&bar, {type});
        bar.setScale(scale);
        bar.setPixelRatio(ratio);
        // Measured with the bar's own font, so the expected width holds for whichever font the
        // machine provides.
        const int textWidth = bar.fontMetrics().horizontalAdvance(bar.tabText(0));
        // The text width is added after scaling.
        QCOMPARE(bar.tabSizeHint(0), QSize(baseWidth + textWidth, height));
        // The laid-out tab follows a later change.
        bar.resize(1000, 200);
        QCOMPARE(bar.tabRect(0).width(), baseWidth + textWidth);
        // An index without a tab is sized like a tab of type 0, even in the rows where the only
        // tab is a device tab.
        QCOMPARE(bar.tabSizeHint(7).width(), int(scale * 80 / ratio)); // no such tab: no text
    }

    void tabWidgetMakesItsBar()
    {
        ZTabWidget widget;
        QVERIFY(widget.zTabBar());
        // The widget owns this bar as a child, but it is not the bar that QTabWidget itself uses,
        // as the next check shows.
        QCOMPARE(widget.zTabBar()->parent(), &widget);
        QVERIFY(widget.tabBar() != widget.zTabBar());
        QCOMPARE(widget.tabShape(), QTabWidget::Triangular);
        // With tracking on, moves arrive without a pressed button, which hovering needs.
        QVERIFY(widget.zTabBar()->hasMouseTracking());
    }

    void droppedFilesAreRequested()
    {
        ZTabBar bar;
        bar.setAcceptDrops(true); // the main window leaves drops off
        addTabs(&bar, {0, 1});
        bar.resize(bar.sizeHint());
        QSignalSpy spy(&bar, &ZTabBar::openFileRequest);
        QMimeData urls;
        urls.setUrls({QUrl::fromLocalFile("/tmp/a.txt"), QUrl::fromLocalFile("/tmp/b c.pdf")});
        // The drop point lies on the second tab, so index 1 is expected in the requests.
        const QPoint onSecond = bar.tabRect(1).center();
        QDragEnterEvent enter(onSecond, Qt::CopyAction, &urls, Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers at once, so the events and the mime data can live on the stack.
        QApplication::sendEvent(&bar, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(onSecond, Qt::CopyAction, &urls, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&bar, &drop);
        // One request is emitted per file, in list order, with the local path and the index of the
        // tab under the drop. The space in "b c.pdf" must come through unencoded.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0), (QVariantList{"/tmp/a.txt", 1}));
        QCOMPARE(spy.at(1), (QVariantList{"/tmp/b c.pdf", 1}));

        QMimeData text;
        text.setText("plain");
        // Data without URLs is turned down as soon as it enters the bar.
        QDragEnterEvent refused(onSecond, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&bar, &refused);
        QVERIFY(!refused.isAccepted());
    }

    // The bar as the top row of a real frameless main window.
    void dragOnTheTabRowMovesTheWindow()
    {
        TestMainWindow window;
        auto* central = new QWidget;
        auto* layout = new QVBoxLayout(central);
        // Without margins the bar touches the window's top edge, so a point 2 pixels below that
        // edge still lies on the bar.
        layout->setContentsMargins(0, 0, 0, 0);
        auto* bar = new ZTabBar;
        // Tabs that do not expand leave an empty stretch on their right, which the drag below
        // needs.
        bar->setExpanding(false);
        bar->setMouseTracking(true); // as the tab widget sets it
        layout->addWidget(bar);
        layout->addStretch();
        window.setCentralWidget(central);
        addTabs(bar, {1, 0});
        const QRect start(100, 100, 600, 400);
        window.setGeometry(start);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The window system places the window asynchronously, so the geometry is polled before any
        // screen positions are derived from it.
        QTRY_COMPARE(window.frameGeometry(), start);

        // Hovering the bar near the window's top edge is the window's resize zone.
        const QPoint nearTop(start.left() + 300, start.top() + 2);
        // The real pointer is moved as well as the event sent, so both agree on the position.
        warp(nearTop);
        send(bar, QEvent::MouseMove, nearTop, Qt::NoButton, Qt::NoButton);
        QCOMPARE(window.resizeRegion(), 1);

        // A press and drag on the empty stretch right of the tabs.
        const QPoint empty(bar->mapToGlobal(bar->tabRect(1).topRight()) + QPoint(100, 15));
        QVERIFY(bar->tabAt(bar->mapFromGlobal(empty)) < 0);
        // The region is still 1 from the previous hover. It has to return to 0 before the press,
        // so that the drag moves the window instead of starting on a resize edge.
        hover(bar, empty);
        QCOMPARE(window.resizeRegion(), 0);
        press(bar, empty);
        dragTo(bar, empty + QPoint(40, 25));
        QTRY_COMPARE(window.frameGeometry(), start.translated(40, 25));
        release(bar, empty + QPoint(40, 25));

        // A click on a tab still selects it.
        const QPoint onSecond = bar->mapToGlobal(bar->tabRect(1).center());
        hover(bar, onSecond);
        press(bar, onSecond);
        release(bar, onSecond);
        QCOMPARE(bar->currentIndex(), 1);
        // The same press and release path must not shift the window when it lands on a tab.
        QCOMPARE(window.frameGeometry(), start.translated(40, 25));
    }

    void stripLayout()
    {
        ExTabBar strip;
        QCOMPARE(strip.sizeHint(), QSize(0, 0));
        // isHidden() reads the widget's own state. The strip is never shown here, so isVisible()
        // would be false in either case.
        QVERIFY(strip.addButton()->isHidden());
        QCOMPARE(strip.addButton()->toolTip(), QStringLiteral("添加您的AI大模型"));
        QCOMPARE(strip.addButton()->text(), QString(QChar(IconHelper::GlyphAdd)));
        QCOMPARE(strip.addButton()->font().family(), QStringLiteral("iconfont"));
        QCOMPARE(strip.addButton()->font().pixelSize(), 36);
        QCOMPARE(strip.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QVERIFY(strip.hasMouseTracking());
        strip.setAddButtonVisible(true);
        QVERIFY(!strip.addButton()->isHidden());

        auto* first = new QWidget;
        auto* second = new QWidget;
        strip.setCornerWidget(first, Qt::TopRightCorner);
        QCOMPARE(first->parentWidget(), &strip);
        // The top and bottom corners of one side share a single place. The second widget takes it
        // over, and the first is hidden and leaves the layout.
        strip.setCornerWidget(second, Qt::BottomRightCorner);
        QCOMPARE(strip.cornerWidget(Qt::TopRightCorner), second);
        QVERIFY(first->isHidden());
        QCOMPARE(strip.layout()->indexOf(first), -1);
        QVERIFY(strip.layout()->indexOf(second) >= 0);
        auto* left = new QWidget;
        strip.setCornerWidget(left, Qt::TopLeftCorner);
        QCOMPARE(strip.layout()->indexOf(left), 0);
        // Null empties the corner and hides its widget without deleting it; the same widget is put
        // back below.
        strip.setCornerWidget(nullptr, Qt::TopLeftCorner);
        QVERIFY(left->isHidden());
        QCOMPARE(strip.cornerWidget(Qt::TopLeftCorner), nullptr);

        // Laid-out sizes, not size hints.
        strip.setCornerWidget(left, Qt::TopLeftCorner);
        left->resize(30, 20);
        second->resize(50, 44);
        ZTabBar bar;
        bar.resize(100, 40);
        strip.setTabBar(&bar);
        // The size is set again after the bar joins the strip, so the sum below starts from a
        // known 100 x 40.
        bar.resize(100, 40);
        // Widths add up and the largest height counts: 30 + 100 + 50 = 180, and max(20, 40, 44) =
        // 44. The add button adds nothing to the sum, although it was made visible.
        QCOMPARE(strip.sizeHint(), QSize(180, 44));
        // The bar is a local that is destroyed before the strip, so the strip lets go of it first.
        strip.setTabBar(nullptr);
    }

    void stripPassesTheBarsCurrentTab()
    {
        ExTabBar strip;
        ZTabBar first;
        ZTabBar second;
        addTabs(&first, {0, 0});
        addTabs(&second, {0, 0, 0});
        strip.setTabBar(&first);
        // The spy starts after the first bar is attached, so the count covers only the tab change
        // that follows.
        QSignalSpy spy(&strip, &ExTabBar::currentChanged);
        first.setCurrentIndex(1);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), 1);
        strip.setTabBar(&second);
        QVERIFY(first.isHidden());
        second.setCurrentIndex(2);
        // The last emission is read instead of a count, which leaves open whether swapping the
        // bars emits something itself.
        QCOMPARE(spy.last().at(0).toInt(), 2);
        strip.setTabBar(nullptr);
    }

    void stripForwardsMovesToTheMainWindow()
    {
        TestMainWindow window;
        auto* strip = new ExTabBar;
        window.setMenuWidget(strip);
        const QRect start(120, 120, 500, 300);
        window.setGeometry(start);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(window.frameGeometry(), start);
        // The y is at the strip's middle, away from the top edge, so the left edge alone decides
        // the region.
        const QPoint nearLeft(start.left() + 1, strip->mapToGlobal(QPoint(0, strip->height() / 2)).y());
        hover(strip, nearLeft);
        QCOMPARE(window.resizeRegion(), 4);

        // Another kind of main widget gets nothing.
        QWidget other;
        AppHelper::instance()->setMainWidget(&other);
        const QPoint middle = window.frameGeometry().center();
        // A move over the middle would clear the region if it were forwarded. It stays 4, so the
        // strip passes moves on only to a suitable main widget.
        hover(strip, QPoint(middle.x(), nearLeft.y()));
        QCOMPARE(window.resizeRegion(), 4);
    }
};

CORVANE_TEST_GUI_MAIN(TestTabBars)
#include "tst_tabbars.moc"
