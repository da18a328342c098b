// The main window, screens and the desktop's file handler.
#include "util/AppHelper.h"

#include <QCursor>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QUrl>
#include <QWidget>

void AppHelper::setMainWidget(QWidget* widget)
{
    m_mainWidget = widget;
}

QWidget* AppHelper::mainWidget() const
{
    return m_mainWidget;
}

QScreen* AppHelper::screenAt(const QPoint* point)
{
    // Screens and the cursor position need a GUI application; a console or core-only program gets
    // null.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    const QPoint where = point ? *point : QCursor::pos();
    // A point in a gap between monitors belongs to no screen, hence the fall back to the primary
    // one.
    if (QScreen* screen = QGuiApplication::screenAt(where))
        return screen;
    return QGuiApplication::primaryScreen();
}

// Without a screen the image is null, which callers can test with isNull().
QImage AppHelper::grabScreen(WId window, int x, int y, int width, int height)
{
    QScreen* screen = screenAt();
    if (!screen)
        return QImage();
    return screen->grabWindow(window, x, y, width, height).toImage();
}

void AppHelper::openLocalFile(const QString& path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
