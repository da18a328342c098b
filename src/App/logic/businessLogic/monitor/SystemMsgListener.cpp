/*
 * Turns keyboard hook messages into clicks, holds, releases and chords for the device's logic.
 * startListening registers handleKey under the device key, and stopListening removes it again.
 * handleKey compares each message with the previous key, message and status: a plain press waits
 * for its release to become a click, a repeated press becomes a hold, and a letter chord is
 * reported on release. That state has no lock because the hook calls in the main thread;
 * m_listening is atomic because listening starts on the identifying thread.
 */
#include "logic/businessLogic/monitor/SystemMsgListener.h"

#include "QsLog.h"
#include "device/DeviceContext.h"
#include "device/IDeviceLogic.h"
#include "device/KeyCodeTables.h"
#include "systems/IOsHelper.h"
#include "systems/KeyboardHook.h"
#include "util/AppHelper.h"
#include "util/ErrorReport.h"

#include <QCoreApplication>
#include <QDateTime>

#include <atomic>

namespace {

// The hook has to supply modifiers as Qt's bits, since handleKey tests them against these values.
constexpr int kCtrl = Qt::ControlModifier;
constexpr int kAlt = Qt::AltModifier;
constexpr int kShift = Qt::ShiftModifier;
constexpr int kVkB = 0x42;

std::atomic<qint64 (*)()> g_clock{nullptr};

qint64 nowMs()
{
    // Loaded once, so the null test and the call use the same pointer even if the clock is changed
    // in between.
    qint64 (*clock)() = g_clock.load();
    return clock ? clock() : QDateTime::currentMSecsSinceEpoch();
}

bool isLetter(int vk)
{
    return vk >= 0x41 && vk <= 0x5A;
}

QString hex(int value, int width)
{
    return QStringLiteral("%1").arg(value, width, 16, QLatin1Char('0'));
}

int modifierCount(int bits)
{
    return ((bits & kCtrl) ? 1 : 0) + ((bits & kAlt) ? 1 : 0) + ((bits & kShift) ? 1 : 0);
}

} // namespace

// The base gets no parent, because Qt refuses to move an object that has one to another thread.
SystemMsgListener::SystemMsgListener(DeviceContext* context)
    : IDeviceListener(context), m_handlerName(context && context->device ? context->device->key : QString())
{
    // Made on a listener thread during identification: the hook's handlers run
    // in the main thread, and the listener is released there.
    if (QCoreApplication* app = QCoreApplication::instance())
        moveToThread(app->thread());
}

SystemMsgListener::~SystemMsgListener()
{
    // Released with deleteLater, so the context may be gone: only the name is used.
    stopListening();
}

bool SystemMsgListener::isSerialOnlyReceiver() const
{
    DeviceContext* ctx = context();
    return ctx && ctx->device && ctx->device->vendorId == 0x1EA7 && ctx->device->productId == 0x0066;
}

void SystemMsgListener::startListening()
{
    // An empty name would stand for every handler of the hook.
    if (m_handlerName.isEmpty() || m_listening.load())
        return;
    // The flag is set only after registration has succeeded; if that throws, stopListening has
    // nothing to remove. The handler captures this, so it must be unregistered before the listener
    // is destroyed.
    try {
        AppHelper::osHelper()->registerKeyHandler(
            m_handlerName, [this](int message, int vk, int modifiers) { handleKey(message, vk, modifiers); });
        m_listening = true;
    }
    CATCH_REPORT_EXCEPTION
}

void SystemMsgListener::stopListening()
{
    // The exchange lets just one call unregister, so the destructor may call this again after an
    // earlier stop.
    if (!m_listening.exchange(false))
        return;
    AppHelper::osHelper()->unregisterKeyHandler(m_handlerName);
}

void SystemMsgListener::setClockForTesting(qint64 (*clock)())
{
    g_clock.store(clock);
}

bool SystemMsgListener::handleKey(int message, int vk, int modifiers)
{
    DeviceContext* ctx = context();
    IDeviceLogic* logic = ctx ? ctx->logic : nullptr;
    const bool watched = virtualKeyToQtFunctionKey.contains(vk);
    const qint64 now = nowMs();
    const bool down = message == KeyboardHook::WmKeyDown;
    const bool up = message == KeyboardHook::WmKeyUp;
    QLOG_DEBUG() << "checked test" << hex(vk, 2) << "modifier :" << modifiers;

    bool chord = false;
    if (isLetter(vk)) {
        if (modifiers & kCtrl) {
            QLOG_DEBUG() << "ctrl";
        }
        if (modifiers & kAlt) {
            QLOG_DEBUG() << "alt";
        }
        if (modifiers & kShift) {
            QLOG_DEBUG() << "shift";
        }
        if (down || up) {
            QLOG_DEBUG() << (down ? "WM_KEYDOWN, key: " : "WM_KEYUP, key: ") << hex(vk, 2);
        }
        chord = (modifiers & (kCtrl | kAlt | kShift)) == (kCtrl | kAlt | kShift);
        QLOG_DEBUG() << "modifier " << chord;
        // A letter's press only records status, time and modifiers; the release decides whether it
        // was a chord.
        if (down) {
            lastStatus = 1;
            lastTime = now;
            lastModifiers = modifiers;
        } else if (up && vk == lastVk) {
            QLOG_DEBUG() << "lastStatus = IDeviceLogic::DeviceKeyEvent::Press_Off;";
            lastStatus = IDeviceLogic::DeviceKeyEvent::Press_Off;
            // Firmware that types a chord fast may let the modifiers go first.
            if (now - lastTime < 50) {
                QLOG_DEBUG() << "time interval: " << (now - lastTime);
                // Two of the three modifiers, seen at either press or release, are enough here.
                // Ctrl+Shift at the press and none at a release 30 ms later count as 2, so the
                // full chord is assumed; after 50 ms or more the release needs all three itself.
                if (modifierCount(lastModifiers | modifiers) >= 2) {
                    chord = true;
                    modifiers = kCtrl | kAlt | kShift;
                }
            }
            lastModifiers = 0;
        }
        lastVk = vk;
        lastMessage = message;
        QLOG_DEBUG() << QStringLiteral("btn clicked 0x%1").arg(hex(lastVk, 4));
    }
    // Not being letters, these two keys skip the chord report below and are counted as clicks or
    // holds like the function keys.
    if ((vk == 0x31 || vk == 0x32) && (modifiers & kCtrl)) {
        QLOG_DEBUG() << "ctrl";
        chord = true;
    }
    // Other keys stop here without touching the state, but a letter has already updated it above,
    // even in ordinary typing.
    if (!watched && !chord && vk != kVkB)
        return false;
    if (!logic)
        return false;

    IDeviceLogic::DeviceKeyEvent event;
    event.clickCount = 1;
    event.clickIntervel = 0;
    event.key = vk;
    event.reserved1 = modifiers;
    event.KeyPressStatus = IDeviceLogic::DeviceKeyEvent::Press_Report;
    event.reserved2 = 1;

    if ((isLetter(vk) && chord) || vk == kVkB) {
        if (lastStatus == IDeviceLogic::DeviceKeyEvent::Press_Off) {
            QLOG_DEBUG() << QStringLiteral("ai clicked 0x%1").arg(hex(vk, 4));
            logic->resolveChordKey(event);
            lastStatus = event.KeyPressStatus;
            return false;
        }
    }

    const bool serialOnly = isSerialOnlyReceiver();
    if (down) {
        // The key is held and the keyboard repeats it.
        if (vk == lastVk && message == lastMessage && lastStatus != 1) {
            event.KeyPressStatus = IDeviceLogic::DeviceKeyEvent::Press_On;
            lastStatus = 1;
            if (serialOnly) {
                logic->resolveFunctionKey(event);
            } else {
                logic->resolveKey(event);
                clickCount = 0;
            }
        }
    } else if (up) {
        // A release without a preceding hold is a click. Two clicks of one key at 1000 and 1200 ms
        // report count 1 with interval 0, then count 2 with interval 200, provided the logic did
        // not handle the first.
        if (vk == lastVk && lastStatus != 1) {
            if (lastClickVk == vk && clickCount != 0) {
                ++clickCount;
                event.clickIntervel = int(now - lastTime);
            } else {
                clickCount = 1;
            }
            lastTime = now;
            event.clickCount = clickCount;
            // The context cannot be null here, because the logic was taken from it.
            const bool handled = ctx->device && ctx->device->model() == 502 ? logic->handleCombineKey(event)
                                                                            : logic->resolveKey(event);
            // A handled click ends the series, so the next one starts at 1 again; an unhandled one
            // lets the count grow.
            if (handled)
                clickCount = 0;
            lastClickVk = vk;
            // This branch ends a hold: the logic gets Press_Off instead of a click, and the click
            // count stays as it is.
            lastStatus = 0;
        } else if (lastStatus == 1) {
            event.KeyPressStatus = IDeviceLogic::DeviceKeyEvent::Press_Off;
            lastStatus = 2;
            logic->resolveKey(event);
        }
        // These receivers get the release through resolveFunctionKey as well, after both clicks
        // and holds.
        if (serialOnly) {
            event.KeyPressStatus = IDeviceLogic::DeviceKeyEvent::Press_Off;
            logic->resolveFunctionKey(event);
        }
    }
    lastVk = vk;
    lastMessage = message;
    return false;
}
