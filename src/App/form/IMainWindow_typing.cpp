// The last stretch of voice typing: the typing handler's results into the
// program that has the focus, as simulated keys, through the clipboard and a
// paste, or into an AI web page. The slots run in the main thread (the
// handler's signals are queued here); the keys go out in the typing thread.

#include "form/IMainWindow.h"

#include "config/setting/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/Product.h"
#include "form/PasteKeys.h"
#include "form/TypingQueue.h"
#include "form/webview/WebWindow.h"
#include "form/webview/WebviewWidget.h"
#include "logic/businessLogic/monitor/IDeviceListener.h"
#include "qui/control/Toast.h"
#include "systems/IInputSimulator.h"
#include "util/ClipboardWriter.h"
#include "util/MainThread.h"

#include "LangHelper.h"
#include "QsLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

const int kPasteDelayMs = 100;
const int kClipboardSpacingMs = 100;
const int kNextPasteSleepMs = 150;
const int kWebEnterDelayMs = 800;
// A text whose characters outside the keyboard map would have the lent keys
// wait more often than this is pasted instead.
const int kMostTypingWaits = 1;
// The user's clipboard comes back once the paste was read, and no sooner than
// this after the paste keys; a paste not read by then is typed after all.
const qint64 kPasteReadMinMs = 500;
const qint64 kPasteReadMostMs = 3000;
const int kPasteReadPollMs = 20;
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

// "\r\n" is one line break: one Return typed, one Backspace to take it back.
QString oneLineBreak(QString text)
{
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

// In the typing thread: the text through the clipboard and the focused
// program's paste keys. False when it did not go that way (the clipboard
// refused it, the keys did not go out, or no program read it).
bool pasteInstead(TypingQueue& queue, IInputSimulator* simulator, const QString& text)
{
    const PasteKeys keys = PasteKeys::forFocusedWindow();
    auto lease = std::make_shared<ClipboardLease>();
    auto taken = std::make_shared<std::atomic<bool>>(false);
    if (!queue.inMainThread([lease, taken, text, keys] { taken->store(lease->take(text, keys.selection)); }) ||
        !taken->load())
        return false;
    lease->watchReads();
    const qint64 pastedAt = QDateTime::currentMSecsSinceEpoch();
    const bool sent = sendKeyChord(simulator, keys.keys) == 2 * keys.keys.size();
    QLOG_DEBUG() << "typing output: pasted" << text.size() << "characters with" << keys.name << sent;
    for (;;) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (!sent || queue.stopping() || now >= pastedAt + kPasteReadMostMs ||
            (lease->firstReadMs() > 0 && now >= pastedAt + kPasteReadMinMs))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(kPasteReadPollMs));
    }
    const bool read = lease->firstReadMs() > 0;
    queue.inMainThread([lease] { lease->restore(); });
    if (sent && !read) {
        QLOG_WARN() << "typing output: the focused program did not read the pasted text, it is typed";
    }
    return sent && read;
}

// In the typing thread: Backspaces, then the text, typed or pasted.
void typeOut(TypingQueue& queue, int backspaces, const QString& text)
{
    IInputSimulator* simulator = inputSimulator();
    if (!simulator)
        return;
    if (backspaces > 0) {
        int accepted = 0;
        for (int i = 0; i < backspaces; ++i)
            accepted += sendKeyChord(simulator, {Qt::Key_Backspace});
        if (accepted < 2 * backspaces) {
            QLOG_DEBUG() << "SendInput failed: " + failureCode(simulator);
        }
    }
    if (text.isEmpty())
        return;
    const int waits = simulator->typingWaits(text);
    if ((waits < 0 || waits > kMostTypingWaits) && qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
        pasteInstead(queue, simulator, text))
        return;
    simulator->typeText(text);
}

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
        pasteText(context, oneLineBreak(newChar));
}

void IMainWindow::setClipboard(QString text)
{
    writeClipboard(text);
}

void IMainWindow::vkPasteSlot()
{
    sendPasteKeys(nullptr);
}

void IMainWindow::sendPasteKeys(std::shared_ptr<std::atomic<qint64>> sentAt)
{
    // After the text still being typed.
    QPointer<IMainWindow> self(this);
    m_typing->post([self, sentAt] {
        IInputSimulator* simulator = inputSimulator();
        const PasteKeys keys = PasteKeys::forFocusedWindow();
        const bool sent = sendKeyChord(simulator, keys.keys) == 2 * keys.keys.size();
        if (sentAt)
            sentAt->store(QDateTime::currentMSecsSinceEpoch());
        const QString code = failureCode(simulator);
        MainThread::run([self, sent, code, keys] {
            if (self)
                self->pasteKeysSent(sent, keys.name, code);
        });
    });
}

void IMainWindow::pasteKeysSent(bool sent, const QString& keys, const QString& failure)
{
    if (sent) {
        QLOG_DEBUG() << "SendInput: " + keys;
        return;
    }
    QLOG_DEBUG() << "SendInput failed: " + failure;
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
    // Enter follows the text still being typed.
    if (outputMode(context) == kDeviceKeyboardMode && context->listener) {
        auto watch = std::make_shared<GoneWatch>(context);
        m_typing->thenInMainThread([watch, context] {
            if (!watch->alive.load() || !context->listener)
                return;
            context->listener->enter();
            QLOG_DEBUG() << "typingEnterSlot - 2. device Enter";
        });
        return;
    }
    m_typing->post([] {
        const int sent = sendKeyChord(inputSimulator(), {Qt::Key_Return});
        QLOG_DEBUG() << "typingEnterSlot - 2. SendInput count: " << sent;
    });
}

bool IMainWindow::waitForTyping(int timeoutMs)
{
    // The typing thread may need the main thread (the clipboard) meanwhile.
    QDeadlineTimer deadline(timeoutMs);
    while (!m_typing->waitIdle(10)) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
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
    const QString typed = oneLineBreak(newChar);
    const QString before = oneLineBreak(oldChar);
    const int n = commonPrefixLength(typed, before);
    // Backspace takes a whole character, also one of two code units.
    const int k = before.mid(n).toUcs4().size();
    const QString tail = typed.mid(n);
    for (int i = n; i < typed.size(); ++i)
        QLOG_DEBUG() << "send the " << i << " char:" << typed.at(i).unicode();
    if (k == 0 && tail.isEmpty())
        return;
    TypingQueue* queue = m_typing.get();
    m_typing->post([queue, k, tail] { typeOut(*queue, k, tail); });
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
    // Also while the last paste has yet to be read: the clipboard holds its text.
    if (!m_toPaste.isEmpty() || m_pasteUnread) {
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
    writeForPaste(next);
}

void IMainWindow::writeForPaste(const QString& text)
{
    // A refused write would paste whatever the clipboard holds: no paste for it.
    if (writeClipboard(text))
        m_toPaste.append(text);
    else
        QLOG_WARN() << "clipboard write failed, the text is not pasted:" << text.size() << "characters";
}

void IMainWindow::pasteQueued(DeviceContext* context)
{
    // When the paste keys went out (ms since the epoch); 0 until then.
    auto sentAt = std::make_shared<std::atomic<qint64>>(0);
    if (!m_toPaste.isEmpty()) {
        QLOG_INFO() << "to paste: " + m_toPaste.first();
        if (outputMode(context) == kDeviceKeyboardMode && context && context->listener) {
            context->listener->paste();
            sentAt->store(QDateTime::currentMSecsSinceEpoch());
        } else {
            sendPasteKeys(sentAt);
        }
        QLOG_DEBUG() << "popup paste queue afte pasteCmd";
        m_toPaste.removeFirst();
    } else {
        QLOG_INFO() << "m_toPaste is empty. don't paste";
        sentAt->store(QDateTime::currentMSecsSinceEpoch());
    }
    if (m_clipboardQueue.isEmpty())
        return;
    QLOG_DEBUG() << "clipboard queue not empty. do copy & paste";
    // The next text waits 150 ms after the paste keys, and until the program
    // read the paste: the event loop runs meanwhile, since the program reads
    // the clipboard from this thread.
    m_pasteUnread = true;
    m_pastePending = true;
    awaitPasteRead(context, sentAt);
}

void IMainWindow::awaitPasteRead(DeviceContext* context, std::shared_ptr<std::atomic<qint64>> sentAt)
{
    runLaterFor(kPasteReadPollMs, context, [this, sentAt](DeviceContext* device) {
        const qint64 sent = sentAt->load();
        const qint64 since = QDateTime::currentMSecsSinceEpoch() - sent;
        if (sent == 0 || since < kNextPasteSleepMs || (!ClipboardWriter::lastWriteRead() && since < kPasteReadMostMs)) {
            awaitPasteRead(device, sentAt);
            return;
        }
        m_pasteUnread = false;
        m_pastePending = false;
        if (m_clipboardQueue.isEmpty())
            return;
        const QString next = m_clipboardQueue.takeFirst();
        QLOG_DEBUG() << "take the first from clipboard queue:" + next;
        writeForPaste(next);
        schedulePaste(device);
    });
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
    const bool selection = PasteKeys::forFocusedWindow().selection;
    if (ClipboardWriter::write(text, selection ? ClipboardWriter::Clipboard | ClipboardWriter::Selection
                                               : ClipboardWriter::Clipboard))
        return true;
    QLOG_INFO() << "SetClipboardData failed!";
    return false;
}
