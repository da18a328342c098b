// The device tab's decoration: product icon, connection and battery.
#include "device/IDeviceLogic.h"

#include "device/DeviceContext.h"
#include "device/Product.h"
#include "qui/control/ZTabBar.h"

#include <QPainter>
#include <QPixmap>
#include <QStyleOptionTab>

#include <algorithm>

// Kept outside the anonymous namespace because Q_INIT_RESOURCE declares the resource's init
// function where it is used; inside a namespace it would name another symbol and fail to link.
static void initStatusIcons()
{
    Q_INIT_RESOURCE(status_icons);
}

namespace {

QString batteryIcon(int battery)
{
    // Upper bounds are exclusive: 19 gives battery20, 20 gives battery40, 89 gives battery80 and
    // 90 or more gives battery100.
    const char* name = battery < 20   ? "battery20"
                       : battery < 50 ? "battery40"
                       : battery < 80 ? "battery60"
                       : battery < 90 ? "battery80"
                                      : "battery100";
    return QStringLiteral(":/resource/image/status/2x/%1.png").arg(QLatin1String(name));
}

// The icon at its own size times the factor, its left edge at x, centred on y.
void drawIcon(QPainter* painter, const QString& path, double factor, int x, int centreY)
{
    const QPixmap icon(path);
    if (icon.isNull())
        return;
    const QSize size(qRound(icon.width() * factor), qRound(icon.height() * factor));
    painter->drawPixmap(QRect(QPoint(x, centreY - size.height() / 2), size), icon);
}

} // namespace

bool IDeviceLogic::drawControl(QStyle::ControlElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget, const QVariant& tabIndex)
{
    // Both casts give null for a foreign type, and the next check must reject that before tab or
    // bar is used.
    const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option);
    const auto* bar = qobject_cast<const ZTabBar*>(widget);
    if (element != QStyle::CE_TabBarTab || !tab || !bar || !painter || !m_context || !m_context->device)
        return false;
    initStatusIcons();

    const double s = bar->scale();
    const double r = bar->pixelRatio();
    const int textWidth = bar->fontMetrics().horizontalAdvance(bar->tabText(tabIndex.toInt()));
    const QRect rect = tab->rect;
    // One copy serves the whole paint. It comes from the hardware record, not from this logic's
    // own status().
    const DeiveStatus status = m_context->device->status();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);

    const int iconSize = int(s * 30 / r);
    const int gap = int(s * 20 / r);
    // QRect::bottom() is top + height - 1, hence the + 1: top 0 and height 40 give 20.
    const int centre = rect.top() + (rect.bottom() - rect.top() + 1) / 2;
    // A quarter of the width the text leaves free, which is the middle of the space on either side
    // of a centred text. A 200 px tab with 100 px of text gives 25.
    const int margin = (rect.right() - rect.left() - textWidth + 1) / 4;

    if (m_context->productInfo) {
        const QPixmap image(m_context->productInfo->tabImage);
        if (!image.isNull())
            painter->drawPixmap(
                QRect(rect.left() + margin - iconSize / 2, centre - iconSize / 2, iconSize, iconSize), image);
    }
    const double factor = s / std::min(1.5, r);
    const bool ble = m_context->identification && m_context->identification->isBle();
    // The connection icon starts one gap before the middle of the right-hand space and the battery
    // icon on it: with left edge 0, width 200, margin 25 and gap 20 they start at 155 and 175.
    const int statusX = rect.right() - margin - gap + 1;
    drawIcon(painter,
             ble ? QStringLiteral(":/resource/image/status/1.5x/bluetooth_searching.png")
                 : QStringLiteral(":/resource/image/status/1.5x/usb.png"),
             factor, statusX, centre);
    // A negative level draws no battery icon, while 0 still draws battery20.
    if (status.battery >= 0)
        drawIcon(painter, batteryIcon(status.battery), factor, statusX + gap, centre);
    return true;
}
