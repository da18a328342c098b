/*
 * Creates web windows ahead of use and parks them in a product's key action, where a later key
 * press can pick them up. preloadSearchPage finds the action and hands it to preload with a size
 * from screenShare. Without a screen that size is invalid, and the window then keeps its initial
 * size.
 */
#include "device/KeyActionWindows.h"

#include "device/DeviceContext.h"
#include "device/Product.h"
#include "form/webview/WebWindow.h"
#include "util/AppHelper.h"

#include "QsLog.h"

#include <QScreen>

namespace KeyActionWindows {

QSize screenShare(double share, bool available)
{
    QScreen* screen = AppHelper::screenAt();
    if (!screen)
        return QSize();
    const QSize size = available ? screen->availableSize() : screen->size();
    return QSize(int(size.width() * share), int(size.height() * share));
}

WebWindow* preload(KeyAction* action, const QString& address, DeviceContext* context, const QSize& size)
{
    auto* window = new WebWindow(address, action->mark, context);
    // The action gets the new window before the old one is dismissed, so it never points at a
    // window awaiting deletion.
    if (WebWindow* previous = std::exchange(action->window, window)) {
        previous->hide();
        previous->deleteLater();
    }
    if (size.isValid())
        window->resize(size);
    return window;
}

void preloadSearchPage(DeviceContext* context)
{
    const QSize size = screenShare(0.6, true);
    KeyAction* action =
        context && context->productInfo ? context->productInfo->keyAction(QStringLiteral("searchClick")) : nullptr;
    if (!action || action->action != QLatin1String("2"))
        return;
    QLOG_DEBUG() << "mark:" << action->mark;
    preload(action, action->url, context, size);
    QLOG_INFO() << QStringLiteral("预装载页面 - ") + action->url;
}

} // namespace KeyActionWindows
