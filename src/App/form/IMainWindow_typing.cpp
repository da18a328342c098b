// The typing output of the main window: what the voice handlers' text
// becomes in the focused application.

#include "form/IMainWindow.h"

#include "QsLog.h"
#include "config/setting/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/Product.h"
#include "form/webview/WebWindow.h"
#include "systems/IInputSimulator.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

namespace {

const int kPasteDelayMs = 100;

int commonPrefix(const QString& a, const QString& b)
{
    const int n = qMin(a.size(), b.size());
    int i = 0;
    while (i < n && a.at(i) == b.at(i))
        ++i;
    return i;
}

} // namespace

void IMainWindow::typingSlot(DeviceContext* context, QString newChar, QString oldChar, QString curWholeText,
                             int isFinish)
{
    Q_UNUSED(isFinish)
    if (newChar == oldChar)
        return;
    KeyAction* action = context ? context->selectedAction : nullptr;
    if (action && action->mark.contains(QLatin1String("WebJs")) && action->window &&
        action->window->typeWebJs(curWholeText))
        return;
    const bool dynamic = action || (context && context->settings && context->settings->asr_typingOutputMode == 1);
    if (!dynamic) {
        setClipboard(newChar);
        QTimer::singleShot(kPasteDelayMs, this, &IMainWindow::vkPasteSlot);
        return;
    }
    IInputSimulator* input = inputSimulator();
    const int keep = commonPrefix(oldChar, newChar);
    for (int i = keep; i < oldChar.size(); ++i) {
        input->keyDown(Qt::Key_Backspace);
        input->keyUp(Qt::Key_Backspace);
    }
    if (keep < newChar.size())
        input->typeText(newChar.mid(keep));
}

void IMainWindow::typingEnterSlot(DeviceContext* context)
{
    if (!context)
        return;
    context->selectedAction = nullptr;
    IInputSimulator* input = inputSimulator();
    const int count = (input->keyDown(Qt::Key_Return) ? 1 : 0) + (input->keyUp(Qt::Key_Return) ? 1 : 0);
    QLOG_DEBUG() << "typingEnterSlot - 2. SendInput count: " << count;
}

void IMainWindow::setClipboard(QString text)
{
    QGuiApplication::clipboard()->setText(text);
}

void IMainWindow::vkPasteSlot()
{
    const int sent = sendKeyChord(inputSimulator(), {Qt::Key_Control, Qt::Key_V});
    if (sent != 4)
        QLOG_WARN() << "SendInput failed: 0x" + QString::number(inputSimulator()->lastError(), 16);
}
