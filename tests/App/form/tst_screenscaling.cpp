// Screen scaling and page zoom of the main window: the worked examples of
// pixel ratio and screen width, the window applying them to its tab row,
// panels, font, style sheet and pages, the resize for a new screen, and the
// zoom levels kept in the settings.
#include "AppDirScope.h"
#include "LogCollector.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "form/ScreenScaling.h"
#include "form/WebMainWindow.h"
#include "form/panel/WebWinTopLeftPanel.h"
#include "form/panel/WebWinTopRightPanel.h"
#include "form/webview/WebviewWidget.h"
#include "form/webview/cef/fake/FakeCefBackend.h"
#include "qui/control/ClickableLabel.h"
#include "qui/control/ExTabBar.h"
#include "qui/control/ZTabBar.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

#include <memory>

namespace {

// Checks how a screen's pixel ratio and width turn into sizes, font, style sheet and page zoom,
// first as plain numbers from ScreenScaling::of() and then on a real main window. Each test gets
// its own application folder, freshly loaded settings and a new window, built in that order and
// taken down in reverse. The window tests pass a screen to changeSceen() or a ratio to zoom(),
// then read the widgets and stored settings back. ScalingWindow only makes setCurrentScreen()
// callable from here, so a test can have the window forget its screen.
class ScalingWindow : public WebMainWindow
{
public:
    using IMainWindow::setCurrentScreen;
};

} // namespace

class TestScreenScaling : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestSupport::AppDirScope> appDir;
    std::unique_ptr<ScalingWindow> window;

private slots:
    void initTestCase() { TestSupport::installLogCollector(); }
    void init()
    {
        appDir = std::make_unique<TestSupport::AppDirScope>();
        appDir->makeDir("/config");
        Configurations::instance().load();
        window = std::make_unique<ScalingWindow>();
        // The unique_ptr owns the window; with delete-on-close set, a close would free it and
        // reset() would free it again.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        // The test screen is smaller than the window's own minimum.
        window->setMinimumSize(0, 0);
        AppHelper::instance()->setMainWidget(window.get());
    }
    void cleanup()
    {
        // Null goes to the helper before the window dies, so it is not left with a destroyed
        // widget.
        AppHelper::instance()->setMainWidget(nullptr);
        window.reset();
        appDir.reset();
    }

    // With a base bar of 60, the rows fit barHeight = 60 * zoomFactor / ratio, font = 9 / ratio
    // and logo = 42 * zoomFactor / ratio cut to a whole number. For 1.25 at 1920 that gives 48,
    // 7.2 and 33 (from 33.6). For 2.0 at 3840 the zoom factor cancels the ratio, so bar and logo
    // keep 60 and 42 while the font still halves to 4.5.
    void workedExamples_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("zoomFactor");
        QTest::addColumn<int>("barHeight");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<double>("pageZoom");
        QTest::addColumn<double>("font");
        QTest::addColumn<bool>("scalePanel");
        QTest::addColumn<double>("panelRatio");
        QTest::addColumn<int>("logo");
        QTest::newRow("1.25 at 1920") << 1.25 << 1920 << 1.0 << 48 << ":/customization.css" << 0.0 << 7.2
                                      << false << 1.0 << 33;
        QTest::newRow("2.0 at 3840") << 2.0 << 3840 << 2.0 << 60 << ":/customization_large.css" << -2.0 << 4.5
                                     << true << 2.0 / 1.5 << 42;
        QTest::newRow("exactly 1.5") << 1.5 << 1920 << 1.0 << 40 << ":/customization.css" << 0.0 << 6.0
                                     << false << 1.0 << 28;
        QTest::newRow("1.0 at 1920") << 1.0 << 1920 << 1.0 << 60 << ":/customization.css" << 0.0 << 9.0
                                     << true << 1.0 << 42;
        // Same ratio as the 3840 row on a narrow screen: the zoom factor stays at 1 instead of
        // falling to 1280 / 1920, so bar and logo halve.
        QTest::newRow("2.0 at 1280") << 2.0 << 1280 << 1.0 << 30 << ":/customization_zoom.css" << -2.0 << 4.5
                                     << true << 2.0 / 1.5 << 21;
    }
    void workedExamples()
    {
        QFETCH(double, ratio);
        QFETCH(int, width);
        QFETCH(double, zoomFactor);
        QFETCH(int, barHeight);
        QFETCH(QString, sheet);
        QFETCH(double, pageZoom);
        QFETCH(double, font);
        QFETCH(bool, scalePanel);
        QFETCH(double, panelRatio);
        QFETCH(int, logo);
        const ScreenScaling s = ScreenScaling::of(ratio, width, 60);
        QCOMPARE(s.zoomFactor, zoomFactor);
        QCOMPARE(s.barHeight, barHeight);
        QCOMPARE(s.styleSheet, sheet);
        QCOMPARE(s.pageZoom, pageZoom);
        QCOMPARE(s.fontPointSize, font);
        QCOMPARE(s.scalePanel, scalePanel);
        // Rows with scalePanel false carry 1.0 in panelRatio just to fill the column; neither
        // panel value is compared for them.
        if (scalePanel) {
            QCOMPARE(s.panelScale, zoomFactor);
            QCOMPARE(s.panelRatio, panelRatio);
        }
        QCOMPARE(s.logoSide, logo);
    }

    // The screen the window starts on: no resize, everything else applied.
    void appliedToTheWindow()
    {
        QScreen* screen = QGuiApplication::primaryScreen();
        QCOMPARE(window->currentScreen(), screen);
        const QSize before = window->size();
        // This is already the window's screen, so only the scaling is applied again. The sizes
        // below match the "1.0 at 1920" row, so the test needs a screen with a pixel ratio of 1.
        window->changeSceen(screen);
        QCOMPARE(window->size(), before);
        QCOMPARE(window->barWidget()->height(), 60);
        QCOMPARE(window->rightPanel()->minimizeButton()->size(), QSize(32, 32));
        QCOMPARE(window->leftPanel()->logo()->size(), QSize(42, 42));
        QCOMPARE(QApplication::font().pointSizeF(), 9.0);
        QCOMPARE(QApplication::font().family(), QString("Microsoft Yahei"));
        QVERIFY(qApp->styleSheet().contains("height: 52px"));
        QCOMPARE(window->tabBar()->scale(), 1.0);
        QCOMPARE(window->currentView()->zoomLevel(), 0.0);
    }

    // Another screen: 70 % of it; the same screen again: no resize.
    void newScreenResizes()
    {
        QScreen* screen = QGuiApplication::primaryScreen();
        // With no current screen, the primary one counts as new, just as a second monitor would.
        window->setCurrentScreen(nullptr);
        const QSize available = screen->availableSize();
        const QSize expected(int(0.7 * available.width()), int(0.7 * available.height()));
        // Without this check, a window that already had the expected size would pass even if
        // nothing resized it.
        QVERIFY(window->size() != expected);
        window->changeSceen(screen);
        QCOMPARE(window->size(), expected);
        QCOMPARE(window->currentScreen(), screen);
        window->resize(expected + QSize(10, 10));
        window->changeSceen(screen);
        QCOMPARE(window->size(), expected + QSize(10, 10));
    }

    void zoomLevelsAreStored()
    {
        // Pages of the main window, which saves their levels.
        auto* second = new WebviewWidget(QString(), nullptr, window.get());
        auto* third = new WebviewWidget(QString(), nullptr, window.get());
        window->tabWidget()->addTab(second, "second");
        window->tabWidget()->addTab(third, "third");
        // The levels are stored in tab order, joined by commas and without trailing zeros. The
        // polling compare below allows for a save that comes after these calls.
        window->currentView()->applyZoomLevel(0.0);
        second->applyZoomLevel(-2.0);
        third->applyZoomLevel(0.5);
        QTRY_COMPARE(Configurations::instance().value("BrowserSetting/ZoomLevel").toString(),
                     QString("0,-2,0.5"));
        QCOMPARE(Configurations::instance().zoomLevel, QString("0,-2,0.5"));
    }

    // zoom() sets every page of the tab row, -2 above a ratio of 1.5.
    void zoomSetsEveryPage()
    {
        window->zoom(2.0);
        QCOMPARE(window->currentView()->zoomLevel(), -2.0);
        QTRY_COMPARE(Configurations::instance().zoomLevel, QString("-2"));
        // 1.5 is the limit itself and not above it, so the page returns from -2 to 0.
        window->zoom(1.5);
        QCOMPARE(window->currentView()->zoomLevel(), 0.0);
    }
};

CORVANE_TEST_GUI_MAIN(TestScreenScaling)
#include "tst_screenscaling.moc"
