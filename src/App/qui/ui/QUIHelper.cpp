#include "qui/ui/QUIHelper.h"

#include "qui/ui/QUIMessageBox.h"
#include "util/AppHelper.h"

#include <mutex>

namespace {

std::mutex g_handlerMutex;
QUIHelper::MessageBoxHandler g_handler;

} // namespace

void QUIHelper::setMessageBoxHandler(MessageBoxHandler handler)
{
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    g_handler = std::move(handler);
}

int QUIHelper::showMessageBox(const QString& text, int type)
{
    MessageBoxHandler handler;
    {
        std::lock_guard<std::mutex> lock(g_handlerMutex);
        handler = g_handler;
    }
    if (handler)
        return handler(text, type);

    QUIMessageBox box(AppHelper::instance()->mainWidget());
    box.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    box.setMessage(text, type, 0);
    return box.exec();
}
