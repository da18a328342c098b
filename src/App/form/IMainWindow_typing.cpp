// The last stretch of voice typing: the typing handler's results into the
// program that has the focus, as simulated keys, through the clipboard and a
// paste, or into an AI web page. Main thread only; the handler's signals are
// queued here.

#include "form/IMainWindow.h"

#include "config/setting/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/Product.h"
#include "form/webview/WebWindow.h"
#include "form/webview/WebviewWidget.h"
#include "logic/businessLogic/monitor/IDeviceListener.h"
#include "qui/control/Toast.h"
#include "systems/IInputSimulator.h"
#include "util/ClipboardWriter.h"

#include "LangHelper.h"
#include "QsLog.h"

#include <QDateTime>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

namespace {

const int kPasteDelayMs = 100;
const int kClipboardSpacingMs = 100;
const int kNextPasteSleepMs = 150;
const int kWebEnterDelayMs = 800;
// Paste mode 0 pastes (and sends Enter) through the device's own keyboard.
const int kDeviceKeyboardMode = 0;
const int kDynamicMode = 1;

// Without a settings record: paste with a simulated Ctrl+V.
int outputMode(const DeviceContext* context)
{
    return context && context->settings ? context->settings->asr_typingOutputMode : -1;
}

bool isWebJs(const QString& mark)
{
    return mark.contains(QLatin1String("WebJs"), Qt::CaseInsensitive);
}

QString failureCode(const IInputSimulator* simulator)
{
    return QStringLiteral("0x%1\n").arg(simulator ? simulator->lastError() : 0, 0, 16);
}

// Deregisters its handler when the last copy of the delayed call goes, run or not.
struct GoneWatch
{
    explicit GoneWatch(DeviceContext* watched)
    {
        id = DeviceContext::addGoneHandler([this, watched](DeviceContext* gone) {
            if (gone == watched)
                alive.store(false);
        });
    }
    ~GoneWatch() { DeviceContext::removeGoneHandler(id); }
    std::atomic<bool> alive{true};
    int id = 0;
};

} // namespace

void IMainWindow::runLaterFor(int ms, DeviceContext* context, std::function<void(DeviceContext*)> f)
{
    auto watch = std::make_shared<GoneWatch>(context);
    QTimer::singleShot(ms, this, [watch, context, f = std::move(f)] {
        f(watch->alive.load() ? context : nullptr);
    });
}

// --- Slots -------------------------------------------------------------------------------

void IMainWindow::typingSlot(DeviceContext* context, QString newChar, QString oldChar, QString curWholeText,
                             int isFinish)
{
    Q_UNUSED(isFinish);
    typingSlot(context, newChar, oldChar, curWholeText);
}

void IMainWindow::typingSlot(DeviceContext* context, QString newChar, QString oldChar, QString curWholeText)
{
    if (newChar == oldChar)
        return;
    KeyAction* action = context ? context->selectedAction : nullptr;
    QLOG_DEBUG() << "typingSlot  ::typing newChar = " + newChar + " OldChar = " + oldChar +
                        (action ? action->mark : QString());
    if (action && isWebJs(action->mark)) {
        const bool useJs = action->window && action->window->typeWebJs(curWholeText);
        // One Enter step per run of results: every partial result of the
        // first 800 ms would otherwise submit (or press Enter) once more.
        if (!m_webEnterPending.contains(context)) {
            m_webEnterPending.insert(context);
            runLaterFor(kWebEnterDelayMs, context, [this, context](DeviceContext* device) {
                m_webEnterPending.remove(context);
                QLOG_DEBUG() << "typingEnter";
                typingEnterSlot(device);
            });
        }
        QLOG_DEBUG() << "typingSlot :: mode[js] " + curWholeText + ",  useJs " << useJs;
        if (useJs)
            return;
    }
    if (outputMode(context) == kDynamicMode || action)
        typeChangedChars(context, newChar, oldChar);
    else
        pasteText(context, newChar);
}

void IMainWindow::setClipboard(QString text)
{
    writeClipboard(text);
}

void IMainWindow::vkPasteSlot()
{
    IInputSimulator* simulator = inputSimulator();
    if (sendKeyChord(simulator, {Qt::Key_Control, Qt::Key_V}) == 4) {
        QLOG_DEBUG() << "SendInput: " + QStringLiteral("Ctrl + V");
        return;
    }
    QLOG_DEBUG() << "SendInput failed: " + failureCode(simulator);
    static bool warned = false;
    if (std::exchange(warned, true))
        return;
    Toast::instance()->show(Toast::Warning,
                            LangHelper::getUIString(
                                "wzztsb", QStringLiteral("文字粘贴失败, 请关闭系统安全软件, 或者把应用加入信任清单!")),
                            5000);
}

void IMainWindow::typingEnterSlot(DeviceContext* context)
{
    if (!context)
        return;
    bool submitted = false;
    auto* page = qobject_cast<WebviewWidget*>(currentWebPage());
    if (page && isWebJs(page->mark())) {
        try {
            submitted = page->webjs_submit();
            QLOG_DEBUG() << "typingEnterSlot - 1. webjs_submit";
        } catch (...) {
        }
    }
    // Later results of the same run are typed or pasted, no longer sent to the page.
    context->selectedAction = nullptr;
    if (submitted)
        return; // the page's send button sent it: an Enter would send again
    if (outputMode(context) == kDeviceKeyboardMode && context->listener) {
        context->listener->enter();
        QLOG_DEBUG() << "typingEnterSlot - 2. device Enter";
        return;
    }
    const int sent = sendKeyChord(inputSimulator(), {Qt::Key_Return});
    QLOG_DEBUG() << "typingEnterSlot - 2. SendInput count: " << sent;
}

// --- Dynamic mode --------------------------------------------------------------------------

int IMainWindow::commonPrefixLength(const QString& a, const QString& b)
{
    const int shorter = qMin(a.size(), b.size());
    int n = 0;
    while (n < shorter && a.at(n) == b.at(n))
        ++n;
    // Both hold the same high surrogate before n, but their low ones differ.
    if (n > 0 && a.at(n - 1).isHighSurrogate())
        --n;
    return n;
}

void IMainWindow::typeChangedChars(DeviceContext* context, const QString& newChar, const QString& oldChar)
{
    Q_UNUSED(context);
    QLOG_DEBUG() << "dynamic output mode: newChar = " + newChar + " OldChar = " + oldChar;
    const int n = commonPrefixLength(newChar, oldChar);
    IInputSimulator* simulator = inputSimulator();
    // Backspace takes a whole character, also one of two code units.
    const int k = oldChar.mid(n).toUcs4().size();
    if (k > 0) {
        int accepted = 0;
        for (int i = 0; i < k; ++i) {
            accepted += simulator && simulator->keyDown(Qt::Key_Backspace) ? 1 : 0;
            accepted += simulator && simulator->keyUp(Qt::Key_Backspace) ? 1 : 0;
        }
        if (accepted < 2 * k)
            QLOG_DEBUG() << "SendInput failed: " + failureCode(simulator);
    }
    const QString tail = newChar.mid(n);
    if (tail.isEmpty())
        return;
    for (int i = n; i < newChar.size(); ++i)
        QLOG_DEBUG() << "send the " << i << " char:" << newChar.at(i).unicode();
    if (simulator)
        simulator->typeText(tail);
}

// --- Paste mode ----------------------------------------------------------------------------

void IMainWindow::pasteText(DeviceContext* context, const QString& text)
{
    queueClipboard(text);
    schedulePaste(context);
}

void IMainWindow::schedulePaste(DeviceContext* context)
{
    // A text queued behind a pending paste is pasted by that paste's chain.
    if (m_pastePending)
        return;
    m_pastePending = true;
    runLaterFor(kPasteDelayMs, context, [this](DeviceContext* device) {
        m_pastePending = false;
        pasteQueued(device);
    });
}

void IMainWindow::queueClipboard(const QString& text)
{
    if (!m_toPaste.isEmpty()) {
        QLOG_DEBUG() << "waiting previous paste, add clipboard queue";
        m_clipboardQueue.append(text);
        return;
    }
    QLOG_DEBUG() << "no waiting paste. can copy to clipboard";
    QString next = text;
    if (!m_clipboardQueue.isEmpty()) {
        QLOG_DEBUG() << "clipboard not empty, so append " + text + "to queue";
        m_clipboardQueue.append(text);
        next = m_clipboardQueue.takeFirst();
        QLOG_DEBUG() << "take the first from clipboard queue:" + next;
    }
    // A refused write would paste whatever the clipboard holds: no paste for it.
    if (writeClipboard(next))
        m_toPaste.append(next);
    else
        QLOG_WARN() << "clipboard write failed, the text is not pasted:" << next.size() << "characters";
}

void IMainWindow::pasteQueued(DeviceContext* context)
{
    if (!m_toPaste.isEmpty()) {
        QLOG_INFO() << "to paste: " + m_toPaste.first();
        if (outputMode(context) == kDeviceKeyboardMode && context && context->listener)
            context->listener->paste();
        else
            vkPasteSlot();
        QLOG_DEBUG() << "popup paste queue afte pasteCmd";
        m_toPaste.removeFirst();
    } else {
        QLOG_INFO() << "m_toPaste is empty. don't paste";
    }
    if (m_clipboardQueue.isEmpty())
        return;
    QLOG_DEBUG() << "clipboard queue not empty. do copy & paste";
    QThread::msleep(kNextPasteSleepMs);
    queueClipboard(m_clipboardQueue.takeFirst());
    schedulePaste(context);
}

bool IMainWindow::writeClipboard(const QString& text)
{
    // Process-wide: the first write of a run also waits.
    static qint64 previous = 0;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (previous == 0)
        previous = now;
    const qint64 elapsed = now - previous;
    QLOG_INFO() << QStringLiteral("两次调用setClipboard的间隔为") << elapsed << QStringLiteral("毫秒. text：") + text;
    if (elapsed < kClipboardSpacingMs)
        QThread::msleep(static_cast<unsigned long>(kClipboardSpacingMs - elapsed));
    previous = now;
    if (ClipboardWriter::write(text))
        return true;
    QLOG_INFO() << "SetClipboardData failed!";
    return false;
}
