/*
 * Runs one presenter effect at a time, driven by a timer that follows the cursor. startFunction
 * records the mode, finds out whether translucency works, applies the settings and starts the
 * timer; onTick then redraws the spotlight or moves the Magnifier window. The screen pictures are
 * cached and taken again when the cursor reaches another screen. Level steps change the bound
 * settings record, and applySettings carries the new value to the effect. stopFunction drops the
 * pictures but keeps the Magnifier for the next start.
 */
#include "form/floating/FullScreenWidget.h"

#include "QsLog.h"
#include "config/UiNames.h"
#include "config/setting/PointerSetting.h"
#include "device/DeviceContext.h"
#include "form/floating/Magnifier.h"
#include "systems/WindowComposition.h"
#include "util/AppHelper.h"

#include <QCoreApplication>
#include <QCursor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

// Flags and translucency come before showFullScreen, because Qt hides a visible window when its
// flags change and the translucent attribute has to be known when the native window is created.
// The timer is only connected here; startFunction starts it.
FullScreenWidget::FullScreenWidget(QWidget* parent) : QWidget(parent)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    showFullScreen();
    setStyleSheet(QStringLiteral("#Widget{background-color: rgba(0, 0, 0, 255);}"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_MouseTracking);
    show();
    activateWindow();
    setFocus(Qt::OtherFocusReason);
    setCursor(Qt::CrossCursor);
    update();
    connect(&m_timer, &QTimer::timeout, this, &FullScreenWidget::onTick);
}

// The Magnifier is created without a Qt parent, so it has to be deleted by hand like the two
// images.
FullScreenWidget::~FullScreenWidget()
{
    m_timer.stop();
    delete m_magnifier;
    delete m_grab;
    delete m_spotlight;
}

// Gives null without a device, without a settings record, and when the record is of another type,
// which the dynamic_cast finds out.
PointerSetting* FullScreenWidget::boundSettings() const
{
    DeviceContext* device = context();
    return device ? dynamic_cast<PointerSetting*>(device->settings) : nullptr;
}

// For reading only: the shared defaults are const, so a level step can never alter them. Code that
// writes has to use boundSettings and handle null.
const PointerSetting* FullScreenWidget::presenterSettings() const
{
    static const PointerSetting defaults;
    const PointerSetting* setting = boundSettings();
    return setting ? setting : &defaults;
}

// Translucency is settled before applySettings, which uses it for the window shape and for
// deciding whether the spotlight needs a backdrop.
void FullScreenWidget::startFunction(int mode)
{
    if (!m_magnifier)
        m_magnifier = new Magnifier;
    m_mode = mode;
    // A compositing manager may have come or gone since the last start.
    m_translucent = WindowComposition::translucencyWorks();
    if (m_translucent)
        m_backdrop = QImage();
    m_magnifier->setTranslucent(m_translucent);
    QLOG_TRACE() << "启动功能: " << functionTypeName(0, mode);
    applySettings(mode);
    // One tick every 40 ms, about 25 cursor updates a second.
    m_timer.start(40);
}

void FullScreenWidget::applySettings(int mode)
{
    const PointerSetting* setting = presenterSettings();
    // This method can also be called without startFunction, so it makes sure the Magnifier exists
    // before the branches below use it.
    if (mode == Zoom || mode == Laser) {
        if (!m_magnifier)
            m_magnifier = new Magnifier;
        // This layer draws nothing here, the Magnifier window everything.
        WindowComposition::applyShape(this, QRegion(), m_translucent);
    }
    if (mode == Spotlight) {
        setWindowTitle(QCoreApplication::translate("TUI", "聚光灯"));
        QLOG_TRACE() << "完成聚光灯的设置... ";
        m_screen = AppHelper::screenAt();
        if (renderSpotlight(QCursor::pos())) {
            update();
            raise();
        }
        // Every pixel of the layer is painted; a shape left by another
        // effect goes only now, after the picture of the screen was taken.
        clearMask();
    } else if (mode == Zoom) {
        const QSize size = parseSizeString(setting->mKey_magnifierSize);
        m_magnifier->setMode(1);
        m_magnifier->setRatio(setting->mKey_magnifierRatio);
        m_magnifier->setDisplaySize(size.width(), size.height());
        m_magnifier->applyFixedSize(size);
        QLOG_DEBUG() << "mKey_magnifierSize:" << size;
        setWindowTitle(QCoreApplication::translate("TUI", "放大镜"));
        // The Magnifier gets its picture before it is first moved and shown.
        grabCurrentScreen();
        m_magnifier->followCursor(QCursor::pos());
        m_magnifier->show();
        QLOG_TRACE() << "完成放大镜的设置... ";
    } else if (mode == Laser) {
        m_magnifier->setMode(2);
        m_magnifier->setRatio(1.0);
        m_magnifier->setRadius(setting->mKey_cursorRadius);
        QLOG_DEBUG() << "color:" << setting->mKey_cursorColor;
        m_magnifier->setColor(setting->mKey_cursorColor);
        // The window is the square around the dot: a radius of 50 gives 100 by 100.
        m_magnifier->applyFixedSize(QSize(2 * setting->mKey_cursorRadius, 2 * setting->mKey_cursorRadius));
        setWindowTitle(QCoreApplication::translate("TUI", "光标"));
        m_magnifier->followCursor(QCursor::pos());
        m_magnifier->show();
        QLOG_TRACE() << "完成电子光标的设置... ";
    }
}

// The spotlight repaints only when renderSpotlight reports a new drawing, so a resting cursor
// costs no repaint. The other two effects raise their window on each tick, which brings it back
// above windows opened since.
void FullScreenWidget::onTick()
{
    const QPoint pos = QCursor::pos();
    if (m_mode == Spotlight) {
        if (renderSpotlight(pos)) {
            update();
            raise();
        }
    } else if (m_mode == Zoom) {
        grabCurrentScreen();
        m_magnifier->followCursor(pos);
        m_magnifier->raise();
    } else if (m_mode == Laser) {
        m_magnifier->followCursor(pos);
        m_magnifier->raise();
    }
}

// Draws in the screen's own coordinates: with a screen starting at (1920, 0), a cursor at (2020,
// 300) puts the circle's centre at (100, 300). The image is allocated again only for a new screen
// or when there is none; otherwise the old one is refilled.
bool FullScreenWidget::renderSpotlight(QPoint cursor)
{
    if (cursor == m_lastPos)
        return false;
    // Cleared until the drawing is complete, so paintEvent shows nothing if no screen is found.
    m_spotlightReady = false;
    m_lastPos = cursor;
    QScreen* screen = AppHelper::screenAt(&cursor);
    if (!screen)
        return false;
    const bool recreate = screen != m_screen || !m_spotlight;
    const qreal previousRatio = (m_spotlight && m_screen && screen != m_screen) ? m_screen->devicePixelRatio() : 0;
    m_screen = screen;
    const QRect rect = screen->geometry();
    if (recreate) {
        delete m_spotlight;
        m_spotlight = new QImage(rect.size(), QImage::Format_ARGB32);
        if (!m_translucent) {
            // Taken before the layer covers that screen.
            // Kept in the screen's own pixels, drawn over its logical size.
            m_backdrop = screen->grabWindow(0).toImage();
            if (!m_backdrop.isNull() && rect.width() > 0)
                m_backdrop.setDevicePixelRatio(double(m_backdrop.width()) / rect.width());
        }
        QLOG_DEBUG() << "屏幕缩放... " << screen->devicePixelRatio() << previousRatio;
        move(rect.topLeft());
        resize(rect.size());
        QLOG_DEBUG() << "curRect: " << rect;
    }
    // Black at alpha 150 of 255 dims the screen by about 59 percent.
    m_spotlight->fill(QColor(0, 0, 0, 150));
    QPainter painter(m_spotlight);
    painter.setRenderHint(QPainter::Antialiasing);
    const int radius = presenterSettings()->mKey_spotLightRadius;
    QPainterPath path;
    path.addEllipse(QPointF(cursor - rect.topLeft()), radius, radius);
    // Clear mode sets the covered pixels to fully transparent whatever the brush. Normal blending
    // with a transparent brush would leave the dimming unchanged.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillPath(path, QBrush(Qt::transparent, Qt::SolidPattern));
    painter.end();
    m_spotlightReady = true;
    return true;
}

void FullScreenWidget::paintEvent(QPaintEvent* event)
{
    if (m_mode != Spotlight) {
        QWidget::paintEvent(event);
        return;
    }
    if (!m_spotlightReady)
        return;
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // The backdrop goes first, so that the dimmed image darkens it and the clear circle lets it
    // through.
    if (!m_backdrop.isNull())
        painter.drawImage(0, 0, m_backdrop);
    painter.drawImage(0, 0, *m_spotlight);
}

// The picture is reused while the cursor stays on the same screen, so the magnified content is a
// still image and calling this on each tick is cheap. On a display scaled by 2, a grab of 3840 by
// 2160 is reduced to 1920 by 1080, which makes its pixels match the logical cursor coordinates.
void FullScreenWidget::grabCurrentScreen()
{
    QScreen* screen = AppHelper::screenAt();
    if (!screen || (screen == m_screen && m_grab))
        return;
    m_screen = screen;
    QImage grab = AppHelper::grabScreen(0, 0, 0, -1, -1);
    const QRect rect = screen->geometry();
    // A scaled display grabs in physical pixels.
    if (grab.size() != rect.size())
        grab = grab.scaledToWidth(rect.width(), Qt::SmoothTransformation);
    delete m_grab;
    m_grab = new QImage(grab);
    setFixedSize(rect.size());
    move(rect.topLeft());
    m_magnifier->setSource(rect, *m_grab);
}

QVariantList FullScreenWidget::levelList(int mode)
{
    switch (mode) {
    case Spotlight:
        return {100, 200, 300};
    case Zoom:
        return {QStringLiteral("300*200"), QStringLiteral("400*266"), QStringLiteral("600*400")};
    case Laser:
        return {25, 50, 100};
    default:
        return {};
    }
}

// These names have to agree with the fields adjustLevel steps for the same mode.
QString FullScreenWidget::levelKey(int mode)
{
    switch (mode) {
    case Spotlight:
        return QStringLiteral("mKey_spotLightRadius");
    case Zoom:
        return QStringLiteral("mKey_magnifierSize");
    case Laser:
        return QStringLiteral("mKey_cursorRadius");
    default:
        return QString();
    }
}

// With 100, 200, 300, going up from 200 gives 300 and going up from 300 gives nothing. A value
// outside the list keeps index -1, so up yields the first entry, while down computes -2 and yields
// nothing.
QVariant FullScreenWidget::levelStep(const QVariantList& levels, const QVariant& current, bool up, bool* found)
{
    int index = -1;
    for (int i = 0; i < levels.size(); ++i) {
        if (levels.at(i) == current) {
            index = i;
            break;
        }
    }
    if (found)
        *found = index >= 0;
    const int next = up ? index + 1 : index - 1;
    if (next < 0 || next >= levels.size())
        return QVariant();
    return levels.at(next);
}

// Without a bound record nothing is stepped. The empty list has already turned away modes without
// levels, so the last branch of each chain can only be the laser.
void FullScreenWidget::adjustLevel(bool up)
{
    const QVariantList levels = levelList(m_mode);
    PointerSetting* setting = boundSettings();
    if (levels.isEmpty() || !setting)
        return;
    QVariant current;
    if (m_mode == Spotlight)
        current = setting->mKey_spotLightRadius;
    else if (m_mode == Zoom)
        current = setting->mKey_magnifierSize;
    else
        current = setting->mKey_cursorRadius;
    bool found = false;
    const QVariant next = levelStep(levels, current, up, &found);
    if (!found) {
        QLOG_WARN() << "调节档位时没有找到对应的档位: " << qUtf8Printable(current.toString());
    }
    if (!next.isValid())
        return;
    // In memory only: the record reaches its file when the settings are next saved.
    if (m_mode == Spotlight) {
        setting->mKey_spotLightRadius = next.toInt();
        QLOG_DEBUG() << "完成聚光灯的设置...: " << qUtf8Printable(next.toString());
    } else if (m_mode == Zoom) {
        setting->mKey_magnifierSize = next.toString();
        QLOG_DEBUG() << "完成放大镜的设置...: " << qUtf8Printable(next.toString());
    } else {
        setting->mKey_cursorRadius = next.toInt();
        QLOG_DEBUG() << "完成电子光标的设置...: " << qUtf8Printable(next.toString());
    }
}

void FullScreenWidget::levelUp()
{
    adjustLevel(true);
    applySettings(m_mode);
}

void FullScreenWidget::levelDown()
{
    adjustLevel(false);
    applySettings(m_mode);
}

// The mode is reset first, so a repaint from here on no longer touches the spotlight image.
// Dropping the grab makes the next magnifier start take a fresh picture.
void FullScreenWidget::stopFunction()
{
    m_mode = None;
    delete m_grab;
    m_grab = nullptr;
    m_backdrop = QImage();
    if (m_spotlight) {
        delete m_spotlight;
        m_spotlight = nullptr;
        // The next start draws at once, even with the cursor where it is now.
        m_lastPos = QCursor::pos() + QPoint(1, 1);
    }
    if (m_magnifier)
        m_magnifier->hide();
    m_timer.stop();
}
