/*
 * Turns the pod mouse's key events and status reports into function requests, DPI steps and menu
 * visibility. Status reports store the DPI step and the category's effect on the menus under
 * m_hardwareMutex, and the key handling reads that effect back to decide which keys count. Main
 * window calls, toasts, setting writes and device commands happen after the lock is released. The
 * function key walks the list in the settings and keeps the current entry in an atomic, so it can
 * be read without the lock.
 */
#include "device/podmouse/PodMouseDevice.h"

#include "QsLog.h"
#include "config/setting/PointerSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceSettingWrite.h"
#include "device/KeyActionWindows.h"
#include "device/Product.h"
#include "device/ReportFrame.h"
#include "device/mouse/DpiTable.h"
#include "form/webview/WebWindow.h"
#include "logic/businessLogic/monitor/WinRtBleListener.h"
#include "qui/control/Toast.h"
#include "util/AppHelper.h"
#include "util/MainThread.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace {

using Lock = std::lock_guard<std::mutex>;

const QuilletFunctionFlags kOn = FunctionFlag_On;
const QuilletFunctionFlags kOff = FunctionFlag_Off;

enum PodKey { KeyTypingOn = 33, KeyTypingOff = 34, KeyGpt = 65, KeyRecord = 66, KeyFunction = 81 };

// The menus the web pages hide for pod mice of categories 0 to 2.
QString hiddenMenus()
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{QStringLiteral("语音设置"), QStringLiteral("录音记录")})
                                 .toJson(QJsonDocument::Compact));
}

// Only as many steps of the table as the DPI list offers.
int stepCount(const QStringList& dpiList)
{
    // Bounded by both lists, so table.at(i) stays in range: 7 offered DPI values against a table
    // of 5 give 5 steps.
    return std::min(int(dpiList.size()), int(DpiTable::podMouse().size()));
}

// The slot is found by name at run time and must take one int. The queued call runs in the main
// window's thread whichever thread the report came in on; without a main window it is dropped.
void invokeMain(const char* slot, int value)
{
    if (QWidget* main = AppHelper::instance()->mainWidget())
        QMetaObject::invokeMethod(main, slot, Qt::QueuedConnection, Q_ARG(int, value));
}

} // namespace

PodMouseDevice::PodMouseDevice(DeviceContext* context) : MouseDevice(context)
{
    // Filled in table order, so a position in m_dpiList is also an index into the table;
    // stepCount's callers rely on that.
    for (const DpiTable::Entry& entry : DpiTable::podMouse())
        m_dpiList << QString::number(entry.dpi);
    m_dpiListBuilt = true;
}

// Null without a context or settings, and also when the settings are of another class, so callers
// must test the result.
const PodMouseSetting* PodMouseDevice::podSetting() const
{
    return dynamic_cast<const PodMouseSetting*>(m_context ? m_context->settings : nullptr);
}

int PodMouseDevice::currentFunction() const
{
    return currentFunctionValue.load();
}

BaseSetting* PodMouseDevice::createSetting()
{
    QLOG_DEBUG() << "createSeting";
    auto* setting = new PodMouseSetting();
    setting->asr_typingOutputMode = 2;
    return setting;
}

// The null receiver drops every connection of this one signal; connections of other signals stay.
void PodMouseDevice::detach()
{
    // The dispatcher is the one receiver of the logic's requests.
    disconnect(this, &IDeviceLogic::invokeFunction, nullptr, nullptr);
}

void PodMouseDevice::preloadSearchPage()
{
    KeyActionWindows::preloadSearchPage(m_context);
}

void PodMouseDevice::showGptDialog(KeyAction* action)
{
    QWidget* main = AppHelper::instance()->mainWidget();
    if (!action || !main)
        return;
    // A queued call copies its arguments by meta-type, so the pointer type must be registered
    // under the name given in Q_ARG. Only the pointer is copied: the window must still exist when
    // the main thread runs the call.
    static const int registered = qRegisterMetaType<WebWindow*>("WebWindow*");
    Q_UNUSED(registered)
    QMetaObject::invokeMethod(main, "showGptDialog", Qt::QueuedConnection, Q_ARG(WebWindow*, action->window),
                              Q_ARG(QString, action->url));
}

bool PodMouseDevice::menusHidden() const
{
    {
        // The value is -1 until the first status report; from then on it wins over the stored
        // setting, which is read after the lock is released.
        Lock lock(m_hardwareMutex);
        if (m_menusHidden >= 0)
            return m_menusHidden == 1;
    }
    const PodMouseSetting* setting = podSetting();
    return setting && !setting->m_hiddenMenu.isEmpty();
}

bool PodMouseDevice::recordingOn() const
{
    return m_context && m_context->actionType == ActionType_AsrRecording &&
           (m_context->actionFlags & FunctionFlag_On) != 0;
}

bool PodMouseDevice::resolveKey(const DeviceKeyEvent& event)
{
    QLOG_TRACE() << QStringLiteral("resolveKey value = ") + event.toString();
    if (event.clickCount < 1)
        return false;
    // For categories 0 to 2 only the function key gets past this line; typing, dialog and
    // recording keys are ignored.
    if (menusHidden() && event.key != KeyFunction)
        return false;

    // The typing keys act on a click count of exactly 1. The switch further down has no such
    // limit, so counts 1 and 2 of the function key cycle twice.
    if (event.clickCount == 1 && event.key == KeyTypingOn) {
        const PodMouseSetting* setting = podSetting();
        if (setting && setting->m_gptMode) {
            if (KeyAction* action = searchAction()) {
                // m_context cannot be null here, because podSetting found a setting in it.
                m_context->selectedAction = action;
                showGptDialog(action);
            } else {
                QLOG_WARN() << "podmouse: no \"searchClick\" key action for the GPT dialog";
            }
        }
        // Voice typing starts even when the dialog's action is missing, which is only logged.
        emitFunction(ActionType_VoiceTyping, kOn, QStringLiteral("Start Typing"));
    } else if (event.clickCount == 1 && event.key == KeyTypingOff) {
        emitFunction(ActionType_VoiceTyping, kOff, QStringLiteral("Stop  Typing"));
    }

    switch (event.key) {
    case KeyGpt:
        // The same key has two roles: during a recording it stops it, otherwise it opens the
        // dialog.
        if (recordingOn()) {
            emitFunction(ActionType_AsrRecording, kOff, QStringLiteral("Stop Recording"));
        } else if (KeyAction* action = searchAction()) {
            QLOG_DEBUG() << "showgpt Dialog!";
            showGptDialog(action);
        }
        break;
    case KeyRecord:
        if (!recordingOn())
            emitFunction(ActionType_AsrRecording, kOn, QStringLiteral("Start Recording"));
        break;
    case KeyFunction:
        if (bleReportFlag)
            cycleFunction();
        break;
    default:
        break;
    }
    return false;
}

void PodMouseDevice::cycleFunction()
{
    const PodMouseSetting* setting = podSetting();
    const QString text = setting ? setting->mKey_functions : QString();
    if (text.trimmed().isEmpty()) {
        QLOG_WARN() << "没有自定义常用功能, 无法切换!";
        return;
    }
    const QStringList items = text.split(QLatin1Char(','));
    const int old = currentFunctionValue.load();
    // With the list "3,5,8" and 5 as the current function, at becomes 1 and the next entry is 8;
    // after 8, (2 + 1) % 3 wraps to 3. The first match counts, so the walk needs distinct values
    // in the list.
    int at = 0;
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i).trimmed().toInt() == old) {
            at = i;
            break;
        }
    }
    const int next = items.at((at + 1) % items.size()).trimmed().toInt();
    // Stored before the two requests go out, so a receiver that asks currentFunction() already
    // gets the new value.
    currentFunctionValue = next;
    QLOG_DEBUG() << "funcIx " << old << "nextIx " << next;
    emitFunction(QuilletActionType(old), kOff, QStringLiteral("M Start"));
    emitFunction(QuilletActionType(next), kOn, QStringLiteral("M Start"));
}

void PodMouseDevice::updateStatus(const unsigned char* report, int length)
{
    const ReportFrame b(report, length);
    const int code = b[4];
    QLOG_DEBUG() << "handstatus dpi: " << QStringLiteral("0x%1").arg(code, 2, 16, QLatin1Char('0'));

    const DpiTable::Table& table = DpiTable::podMouse();
    bool changed;
    bool first;
    int index = 0;
    int dpi;
    {
        Lock lock(m_hardwareMutex);
        m_statusReceived = true;
        const int steps = stepCount(m_dpiList);
        // Picks the first step whose code is not below the reported one, which needs ascending
        // codes in the table. With codes 10, 20 and 30, a report of 15 gives index 1; a code above
        // them all leaves index 0.
        for (int i = 0; i < steps; ++i) {
            if (table.at(i).code >= code) {
                index = i;
                break;
            }
        }
        // lastDpiCode is 0 until a report sets it, so the first report records its step without
        // announcing a change.
        changed = index != m_dpiIndex && lastDpiCode != 0;
        m_dpiIndex = index;
        lastDpiCode = static_cast<unsigned char>(code);
        m_dpi = dpi = table.at(index).dpi;
        // Exchanged under the lock, so only one report can see true and settle the category.
        first = std::exchange(firstStatus, false);
        if (first)
            m_menusHidden = b[7] < 3 ? 1 : 0;
    }

    if (changed) {
        invokeMain("setCurrentDpi", index);
        const QString text = QCoreApplication::translate("TUI", "DPI: %1").arg(dpi);
        MainThread::run([text] {
            // Toasts are widgets and need a QApplication; under a plain QCoreApplication the
            // change goes unannounced.
            if (qobject_cast<QApplication*>(QCoreApplication::instance()))
                Toast::instance()->show(Toast::Info, text, 1000);
        });
    }
    if (first) {
        const int category = b[7];
        QLOG_DEBUG() << "podmouse category : " << category;
        // Stored in the form menusHidden reads back: category 2 writes the menu list, meaning
        // hidden, and category 3 an empty string, meaning visible.
        writeDeviceSetting(m_context ? m_context->settings : nullptr, QStringLiteral("m_hiddenMenu"),
                           category >= 3 ? QString() : hiddenMenus());
    }
}

void PodMouseDevice::setDpi(int dpi)
{
    // Unlike updateStatus, this needs an exact DPI match; -1 stands for none.
    int code = -1;
    {
        Lock lock(m_hardwareMutex);
        const DpiTable::Table& table = DpiTable::podMouse();
        for (int i = 0; i < stepCount(m_dpiList); ++i) {
            if (table.at(i).dpi == dpi) {
                code = table.at(i).code;
                break;
            }
        }
    }
    if (code < 0)
        return;
    // The code goes out as a single byte, making a command of four. m_dpi and m_dpiIndex are not
    // touched here; they follow from the next status report.
    const QByteArray command = QByteArray::fromHex("0a0322") + char(code);
    QLOG_DEBUG() << "DPI buff data = 0x" + command.toHex();
    writeCommand(command);
}
