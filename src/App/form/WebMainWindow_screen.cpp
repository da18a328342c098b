// The main window follows its screen: tab row height and style sheet, title
// panel sizes, application font and the zoom of every page; the pages' zoom
// levels are kept in the settings.

#include "form/WebMainWindow.h"

#include "config/Configurations.h"
#include "form/ScreenScaling.h"
#include "form/panel/WebWinTopLeftPanel.h"
#include "form/panel/WebWinTopRightPanel.h"
#include "form/webview/CefViewWidget.h"
#include "qui/control/ClickableLabel.h"
#include "qui/control/ExTabBar.h"
#include "qui/control/ZTabBar.h"
#include "qui/ui/QUIHelper.h"

#include "QsLog.h"

#include <QApplication>
#include <QFont>
#include <QScreen>

// Q_INIT_RESOURCE declares a function where it is used, so it must stand outside any namespace.
// Resources linked in from a static library need this call before their paths resolve.
static void initCustomizationResources()
{
    Q_INIT_RESOURCE(corvane_customization);
}

void WebMainWindow::changeSceen(QScreen* screen)
{
    if (!screen)
        return;
    // The static initialiser runs the registration once, on the first call with a screen, and
    // before the style sheet is set further down.
    static const bool resources = (initCustomizationResources(), true);
    Q_UNUSED(resources)
    pixelRatio = screen->devicePixelRatio();
    const QSize available = screen->availableSize();
    QScreen* previous = currentScreen();
    // The window is resized only when the screen really changes, so a repeated call for the same
    // screen keeps the user's size. An available area of 2000 by 1000 gives a window of 1400 by
    // 700.
    if (screen != previous) {
        resize(int(0.7 * available.width()), int(0.7 * available.height()));
        QLOG_DEBUG() << "scale factor: ratio: " << (previous ? previous->devicePixelRatio() : 1.0) / pixelRatio
                     << "size: " << size();
        setCurrentScreen(screen);
    }
    const ScreenScaling scaling = ScreenScaling::of(pixelRatio, available.width(), baseBarHeight);
    zoomFactor = scaling.zoomFactor;
    QLOG_DEBUG() << "no fix h :" << m_barWidget->height() << " w: " << m_barWidget->width();
    m_barWidget->setFixedHeight(scaling.barHeight);
    zoom(pixelRatio);
    if (scaling.scalePanel)
        m_rightPanel->scaleButtons(scaling.panelScale, scaling.panelRatio);
    QLOG_DEBUG() << "fix h :" << m_barWidget->height() << " w: " << m_barWidget->width();
    tabBar()->setScale(zoomFactor);
    tabBar()->setPixelRatio(pixelRatio);
    QUIHelper::setStyle(scaling.styleSheet);
    QLOG_DEBUG() << "css path : " << scaling.styleSheet << zoomFactor;
    QFont font(QStringLiteral("Microsoft Yahei"));
    font.setPointSizeF(scaling.fontPointSize);
    // Application fonts need a QApplication; with a plain core application, or none, the step is
    // skipped.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::setFont(font);
    QLOG_DEBUG() << "font size: " << scaling.fontPointSize;
    m_leftPanel->logo()->setFixedSize(scaling.logoSide, scaling.logoSide);
}

// Only pageZoom is read from the scaling here. Tabs whose page is no browser view are passed over.
void WebMainWindow::zoom(double ratio)
{
    const double level = ScreenScaling::of(ratio, 0, baseBarHeight).pageZoom;
    QLOG_DEBUG() << "setzoom0: pr" << ratio;
    const int count = tabBar()->count();
    for (int i = 0; i < count; ++i) {
        CefViewWidget* view = viewAt(i);
        if (!view)
            continue;
        // Each application queues saveZoomLevel.
        view->applyZoomLevel(level);
        QLOG_DEBUG() << "setzoom3: " << level << " index: " << i << "cnt: " << count;
    }
}

// Two views at levels 1 and 0.5 give "1,0.5,", and the last comma is cut. A tab without a view
// leaves no gap, so positions in the text count views, not tabs.
void WebMainWindow::saveZoomLevel()
{
    QString text;
    for (int i = 0; i < m_tabWidget->count(); ++i) {
        if (CefViewWidget* view = viewAt(i))
            text += QString::number(view->zoomLevel(), 'g', 6) + QLatin1Char(',');
    }
    // With no view open the saved levels stay as they are instead of being overwritten by an empty
    // text.
    if (text.isEmpty())
        return;
    text.chop(1);
    Configurations::instance().setZoomLevel(text);
}
