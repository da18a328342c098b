/*
 * Shows a dialog with the text the user highlights in other programs. The capture kit calls
 * highlightReady with a packed point; a worker thread fetches the text there and queues it to
 * onResult, which places the dialog and starts its fade. When the fade signals its end, the dialog
 * is hidden and kept for the next text. The bound context doubles as the on switch: start sets it
 * last, release clears it, and results arriving without it are dropped.
 */
#include "form/floating/GetwordTranslateImpl.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "ThreadSync.h"
#include "form/dialog/TranslationDialog.h"
#include "qui/control/Toast.h"
#include "systems/IWordCapture.h"
#include "util/LogSentry.h"
#include "util/LogStat.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

// The point is written by the callback and read by the worker, so the lock keeps x and y from
// being taken from two different highlights.
void GetWordThread::setPoint(int x, int y)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_x = x;
    m_y = y;
}

QPoint GetWordThread::point() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return QPoint(m_x, m_y);
}

// The point is copied once, so one that arrives during the fetch does not alter this run. No text
// means no call to onResult.
void GetWordThread::run()
{
    const QPoint at = point();
    QLOG_DEBUG() << "before GetHighlightText2";
    const unsigned short* raw = nullptr;
    const int found = wordCapture()->getHighlightText2(at.x(), at.y(), &raw);
    QLOG_DEBUG() << "after GetHighlightText2";
    if (!found || !raw)
        return;
    const QString text = QString::fromUtf16(raw);
    // What the user selected may be private: its length only.
    QLOG_DEBUG() << "highlightReadyCallback result = " << text.size() << "characters"
                 << ", ptMouseDragStartPos.x=" << at.x() << " ,ptMouseDragStartPos.y =" << at.y();
    if (text.isEmpty())
        return;
    // Queued, because widgets may only be touched in the GUI thread and this runs in the worker.
    // The slot is looked up by name and argument types at run time, so a change to its signature
    // must be repeated here.
    QMetaObject::invokeMethod(GetwordTranslateImpl::instance(), "onResult", Qt::QueuedConnection, Q_ARG(int, at.x()),
                              Q_ARG(int, at.y()), Q_ARG(QString, text), Q_ARG(QString, QString()));
}

// The first call creates the object, and queued calls run in the thread that made it.
GetwordTranslateImpl* GetwordTranslateImpl::instance()
{
    static GetwordTranslateImpl service;
    return &service;
}

// Queued, so that stopSlot hides the dialog from this object's event loop and not from the thread
// that emits the signal.
GetwordTranslateImpl::GetwordTranslateImpl()
{
    connect(&m_fade, &TranslationDialogEffect::stopSignal, this, &GetwordTranslateImpl::stopSlot,
            Qt::QueuedConnection);
}

// Capture is switched off first so that no new fetch begins, then the running one is awaited:
// destroying a QThread that still runs aborts the program.
GetwordTranslateImpl::~GetwordTranslateImpl()
{
    release();
    ThreadSync::wait(&m_capture);
}

int GetwordTranslateImpl::highlightReady(unsigned int point, int)
{
    GetwordTranslateImpl* service = instance();
    // The low 16 bits hold x and the high 16 bits y: 0x012C0064 is x 100, y 300.
    service->m_capture.setPoint(int(point & 0xFFFF), int(point >> 16));
    // Still fetching the last highlight: the new point waits for nothing.
    service->m_capture.start();
    return 0;
}

// When binding fails no context is set, so the service counts as off.
void GetwordTranslateImpl::start(DeviceContext* device)
{
    IWordCapture* kit = wordCapture();
    if (!kit->bind()) {
        const char* const message = "Failed to load GetWord dll";
        QLOG_ERROR() << message;
        LogSentry::Helper(2).stream() << message;
        LogStat::Helper(4).stream() << message;
        Toast::instance()->show(
            Toast::Error, LangHelper::getUIString(QStringLiteral("qdhcfysb"), QStringLiteral("启动划词翻译失败")), 2000);
        return;
    }
    kit->setDelay(100);
    QLOG_DEBUG() << (kit->setHighlightReadyCallback(&GetwordTranslateImpl::highlightReady)
                         ? "SetHighlightReadyCallback success"
                         : "SetHighlightReadyCallback fail");
    QLOG_DEBUG() << (kit->enableHighlightCapture(1) ? "EnableHighlightCapture success"
                                                    : "EnableHighlightCapture fail");
    setContext(device);
}

// Callbacks are switched off and removed while the kit is still bound; unbinding comes last. A
// repeated call finds neither a context nor a binding and changes nothing.
void GetwordTranslateImpl::release()
{
    IWordCapture* kit = wordCapture();
    if (context()) {
        kit->enableHighlightCapture(0);
        kit->removeHighlightReadyCallback(&GetwordTranslateImpl::highlightReady);
        setContext(nullptr);
    }
    if (kit->isBound())
        kit->unbind();
}

void GetwordTranslateImpl::stop()
{
    release();
    QLOG_DEBUG() << "GetwordTranslate::stop()";
}

// Near the right or bottom edge the dialog flips to the other side of the point. With a width of
// 1920, x 1000 gives 1010, but x 1400 lies beyond 1310 and gives 790. Each axis is decided on its
// own.
QPoint GetwordTranslateImpl::dialogPosition(int x, int y, int totalWidth, int maxHeight)
{
    return QPoint(x > totalWidth - 610 ? x - 610 : x + 10, y > maxHeight - 310 ? y - 310 : y + 10);
}

void GetwordTranslateImpl::onResult(int x, int y, QString text, QString translatedText)
{
    // A fetch that ended after the capture was switched off.
    if (!context())
        return;
    if (!m_dialog) {
        m_dialog = new TranslationDialog(TranslationDialog::SelectedText, context(),
                                         QStringLiteral("getword_tranFromLanguage"),
                                         QStringLiteral("getword_tranToLanguage"));
        m_dialog->hide();
        m_fade.setTarget(m_dialog);
    }
    m_dialog->setCollapsed(true);
    if (m_dialog->isHidden())
        m_dialog->show();

    // The old fade must have ended before opacity is restored, or it could lower it again; a
    // QThread also ignores start while it is running.
    if (m_fade.isRunning()) {
        m_fade.requestStop();
        m_fade.quit();
        ThreadSync::wait(&m_fade);
    }
    m_dialog->setWindowOpacity(1.0);
    m_fade.start();

    m_dialog->updateTranLangTitle();
    int width = 0;
    int height = 0;
    // Widths add up and the greatest height counts, as if the screens stood side by side: two of
    // 1920 by 1080 give 3840 by 1080.
    for (const QScreen* screen : QGuiApplication::screens()) {
        width += screen->geometry().width();
        height = std::max(height, screen->geometry().height());
    }
    m_dialog->move(dialogPosition(x, y, width, height));
    m_dialog->setSourceText(text);
    m_dialog->setTranslatedText(translatedText);
    QLOG_DEBUG() << "GetwordTranslate::onResult: text = " << text.size() << "characters"
                 << " , result = " << translatedText.size() << "characters";
}

void GetwordTranslateImpl::stopSlot()
{
    if (m_dialog)
        m_dialog->hide();
}
