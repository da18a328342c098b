// The AI-search functions of the voice mice: the product's "searchClick" page,
// the AI hotkey and the companion datagram.
#include "QsLog.h"
#include "device/DeviceContext.h"
#include "device/Product.h"
#include "device/mouse/CompanionNotice.h"
#include "device/mouse/MouseDevice.h"
#include "form/webview/WebWindow.h"
#include "qui/control/Toast.h"
#include "systems/IInputSimulator.h"
#include "util/AppHelper.h"
#include "util/ErrorReport.h"
#include "util/MainThread.h"
#include "util/SystemBrowser.h"

#include <QApplication>
#include <QWidget>

#include <atomic>

namespace {

const QuilletFunctionFlags kOn = FunctionFlag_On;
const QuilletFunctionFlags kOff = FunctionFlag_Off;

// Models 22 and 40 get voice typing in place of voice search, but callers ask this after
// searchAction(): a product with a search page takes the page's branch whatever its model.
bool typesWholeText(int model)
{
    return model == 22 || model == 40;
}

} // namespace

// The product's page decides first, then the model. Model 18 with a page starts translation typing
// and opens nothing; other models with a page open it and start voice typing. keyActionStop must
// keep the same order of tests.
void MouseDevice::keyActionStart()
{
    KeyAction* action = searchAction();
    const int m = model();
    if (action) {
        QLOG_DEBUG() << "context->selectedAction = action";
        // Stored before the function request goes out, so a receiver that runs within the emit
        // already finds the action.
        m_context->selectedAction = action;
        if (m == 18) {
            emitFunction(ActionType_TranslationTyping, kOn, QStringLiteral("Start Translation Typing"));
        } else {
            openKeyActionPage(action, true);
            emitFunction(ActionType_VoiceTyping, kOn, QStringLiteral("Start Typing"));
        }
    } else if (typesWholeText(m)) {
        // Set ahead of the request for the same reason: the receiver may run before emitFunction
        // returns.
        m_context->searchAsTyping = true;
        emitFunction(ActionType_VoiceTyping, kOn, QStringLiteral("Start Typing"));
    } else {
        emitFunction(ActionType_VoiceSearch, kOn, QStringLiteral("Start VoiceSearch"));
    }
}

// Nothing remembers which function was started. The branch is worked out again from the product
// and the model, so a change to one of the two methods needs the same change in the other.
void MouseDevice::keyActionStop()
{
    const bool action = searchAction() != nullptr;
    const int m = model();
    if (action && m == 18)
        emitFunction(ActionType_TranslationTyping, kOff, QStringLiteral("Stop Translation Typing"));
    else if (action)
        emitFunction(ActionType_VoiceTyping, kOff, QStringLiteral("Start Typing"));
    else if (typesWholeText(m))
        emitFunction(ActionType_VoiceTyping, kOff, QStringLiteral("Stop Typing"));
    else
        emitFunction(ActionType_VoiceSearch, kOff, QStringLiteral("Start VoiceSearch"));
}

// The page and the model's extra are independent: a model 22 product with a page opens the page
// and sends the hotkey.
void MouseDevice::aiSearchClick()
{
    if (KeyAction* action = searchAction())
        openKeyActionPage(action, false);
    const int m = model();
    if (m == 22)
        sendAiHotkey();
    else if (m == 40)
        notifyCompanion(2);
}

// The action string "1" opens the system browser and "2" the main window's dialog; other values
// open nothing. A null action returns before it is read.
void MouseDevice::openKeyActionPage(KeyAction* action, bool longPress)
{
    try {
        if (!action)
            return;
        const QString address = partnerQuery(action->url, longPress);
        if (action->action == QLatin1String("1")) {
            const bool ok = SystemBrowser::openWebAddress(address);
            QLOG_DEBUG() << address + QStringLiteral(" isOk: ") << ok;
        } else if (action->action == QLatin1String("2")) {
            QWidget* main = AppHelper::instance()->mainWidget();
            if (!main) {
                QLOG_WARN() << "no main window to show the page" << address;
                return;
            }
            // A queued call stores its arguments by meta type, so WebWindow* has to be registered
            // before the call below. The static local does this once, also when several threads
            // arrive together.
            static const int registered = qRegisterMetaType<WebWindow*>("WebWindow*");
            Q_UNUSED(registered)
            QMetaObject::invokeMethod(main, "showGptDialog", Qt::QueuedConnection,
                                      Q_ARG(WebWindow*, action->window), Q_ARG(QString, address));
        }
    }
    CATCH_REPORT_EXCEPTION
}

void MouseDevice::sendAiHotkey()
{
    IInputSimulator* simulator = inputSimulator();
    const QVector<int> chord = {Qt::Key_Alt, Qt::Key_Shift, Qt::Key_Z, Qt::Key_X};
    // Each key counts twice, once down and once up: four keys need a result of at least 8, and a
    // smaller one is treated as failure.
    if (sendKeyChord(simulator, chord) >= 2 * chord.size())
        return;
    QLOG_DEBUG()
        << QStringLiteral("SendInput failed: 0x%1").arg(simulator ? simulator->lastError() : 0, 0, 16);
    // Failures after the first are logged without a toast. The atomic exchange lets one thread win
    // when two fail at once.
    static std::atomic<bool> warned{false};
    if (warned.exchange(true))
        return;
    MainThread::run([] {
        if (qobject_cast<QApplication*>(QCoreApplication::instance()))
            Toast::instance()->show(Toast::Warning,
                                    QCoreApplication::translate(
                                        "TUI", "文字粘贴失败, 请关闭系统安全软件, 或者把应用加入信任清单!"),
                                    5000);
    });
}

void MouseDevice::notifyCompanion(int type)
{
    CompanionNotice::sendDatagram(type, QString());
}
