// Key resolution of the voice mice: device codes, shortcuts, chords, function
// keys, combined keys and the long press.
#include "device/mouse/MouseDevice.h"

#include "QsLog.h"
#include "config/setting/MouseSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceSettingWrite.h"
#include "device/KeyCodeTables.h"
#include "device/Product.h"
#include "device/mouse/LongPressTimer.h"
#include "logic/businessLogic/monitor/IDeviceListener.h"
#include "orm/data/AudioRecordVO.h"
#include "util/AppHelper.h"
#include "util/ErrorReport.h"

#include <QCoreApplication>
#include <QKeySequence>

namespace {

using Event = IDeviceLogic::DeviceKeyEvent;
using Lock = std::lock_guard<std::recursive_mutex>;

const QuilletFunctionFlags kOn = FunctionFlag_On;
const QuilletFunctionFlags kOff = FunctionFlag_Off;

// Function codes of the key settings that stand for the AI search.
constexpr int kAiSearchClick = 21;
// No QuilletActionType has the value 23, so startOrStop must catch it before the cast. 21 equals
// ActionType_AiPage, which shortClick likewise diverts, to the click search.
constexpr int kAiSearchHold = 23;

// Keyboard events of the system-key listener carry the modifier bits in the
// first reserved field and 1 in the second.
int modifiersOf(const Event& event)
{
    return event.reserved1;
}

bool fromKeyboard(const Event& event)
{
    return event.reserved2 == 1;
}

bool keyMatches(int key, const QKeySequence& sequence)
{
    // A partial match counts too: a stored sequence of several chords matches on its first one. An
    // empty sequence never matches.
    return QKeySequence(key).matches(sequence) != QKeySequence::NoMatch;
}

// A shortcut setting in portable text; an empty or unreadable one matches nothing.
bool shortcutMatches(int qtKey, const QString& portable)
{
    return keyMatches(qtKey, QKeySequence::fromString(portable, QKeySequence::PortableText));
}

bool chordIs(const Event& event, int chord)
{
    // Works only if the event's modifier bits are Qt's own. Ctrl+Alt+Shift+Z is 0x0E000000 | 0x5A
    // on both sides; one modifier more or less makes the values differ.
    return keyMatches(event.key | modifiersOf(event), QKeySequence(chord));
}

int ctrlAltShift(int letter)
{
    return int(Qt::CTRL | Qt::ALT | Qt::SHIFT) | letter;
}

} // namespace

MouseDevice::MouseDevice(DeviceContext* context) : IDeviceLogic(context) {}

// The reset joins the timer's thread, whose callback takes m_keyMutex, so the destroying thread
// must not hold that mutex.
MouseDevice::~MouseDevice()
{
    // The timer's callback uses the logic: it ends before anything else goes.
    m_pressTimer.reset();
}

bool MouseDevice::queryInfo(int skip, AudioRecordVO* record)
{
    if (!record)
        return false;
    if (!skip)
        record->productname = QStringLiteral("翻页笔");
    return true;
}

// Null without a context, without settings, or when the settings are not a mouse's.
const MouseSetting* MouseDevice::mouseSetting() const
{
    return dynamic_cast<const MouseSetting*>(m_context ? m_context->settings : nullptr);
}

int MouseDevice::model() const
{
    return m_context && m_context->device ? m_context->device->model() : DeviceHardwareInfo::UnknownModel;
}

KeyAction* MouseDevice::searchAction() const
{
    return m_context && m_context->productInfo
               ? m_context->productInfo->keyAction(QStringLiteral("searchClick"))
               : nullptr;
}

// The key handlers change m_typingOn under m_keyMutex, so reading it takes the mutex too.
bool MouseDevice::isTypingOn() const
{
    Lock lock(m_keyMutex);
    return m_typingOn;
}

// Keyboard events go to the shortcut settings; the others are translated for the model and then
// resolved by code. Each return gives false, so the result tells a caller nothing. The mutex has
// to be recursive: the long-press timeout calls this with it held, and arming the timer further
// down locks it again.
bool MouseDevice::resolveKey(const DeviceKeyEvent& event)
{
    Lock lock(m_keyMutex);
    try {
        QLOG_TRACE() << QStringLiteral("resolveKey value = ") + event.toString();
        if (event.clickCount < 1 || AppHelper::isCTYunForground())
            return false;
        if (fromKeyboard(event)) {
            resolveShortcut(event);
            return false;
        }
        int code = event.key;
        // False means the event is used up: it started the countdown, or the model drops it.
        if (remapForModel(&code))
            resolveCode(code, event);
    }
    CATCH_REPORT_EXCEPTION
    return false;
}

// Status 0 flips the present state, 1 starts, any other value stops. Voice typing and translation
// typing share m_typingOn, so a flip through one key starts from the state the other left. The
// flag changes after the emit, so an exception there leaves it as it was.
void MouseDevice::toggleTyping(int status, QuilletActionType type, const QString& startText,
                               const QString& stopText)
{
    const bool start = status == 0 ? !m_typingOn : status == 1;
    emitFunction(type, start ? kOn : kOff, start ? startText : stopText);
    m_typingOn = start;
}

// Only keys in the virtual-key table can be shortcuts. The settings are tried in the order typing,
// translation, search, so the first wins if two hold the same key. Search does not toggle: it
// starts on Press_On and stops on any other status, and it sets m_typingOn as well.
void MouseDevice::resolveShortcut(const DeviceKeyEvent& event)
{
    const auto it = virtualKeyToQtFunctionKey.constFind(event.key);
    const BaseSetting* s = m_context ? m_context->settings : nullptr;
    if (it == virtualKeyToQtFunctionKey.constEnd() || !s)
        return;
    const int qtKey = it.value();
    const int status = event.KeyPressStatus;
    if (shortcutMatches(qtKey, s->shortcut_typing)) {
        toggleTyping(status, ActionType_VoiceTyping, QStringLiteral("Start Typing"),
                     QStringLiteral("Stop Typing"));
    } else if (shortcutMatches(qtKey, s->shortcut_translation)) {
        toggleTyping(status, ActionType_TranslationTyping, QStringLiteral("Start Translation Typing"),
                     QStringLiteral("Stop Translation Typing"));
    } else if (shortcutMatches(qtKey, s->shortcut_search)) {
        const bool start = status == Event::Press_On;
        emitFunction(ActionType_VoiceSearch, start ? kOn : kOff,
                     start ? QStringLiteral("Start Search") : QStringLiteral("Stop Search"));
        m_typingOn = start;
    }
}

// Rewrites a model's own key code in place to the code resolveCode expects. Models without a case
// keep their codes.
bool MouseDevice::remapForModel(int* code)
{
    switch (model()) {
    case 18:
    case 19:
        QLOG_TRACE() << QStringLiteral("resolveKey value = %1").arg(*code, 2, 16, QLatin1Char('0'));
        switch (*code) {
        case 39:
            // m_longPress tells the two sources of 39 apart. The device's press arrives with it
            // false and is held back, because click or hold is not yet decided; onPressTimeout
            // sets it and sends 39 again.
            if (!m_longPress) {
                startPressTimer();
                QLOG_DEBUG() << "m_pressTimer->start();";
                return false;
            }
            *code = 35; // the timer's own event: the long press begins
            break;
        case 40:
            // The release decides the press. Let go before LongPressMs, 39 gave nothing and 40
            // becomes 65, the short click. Held longer, the timeout's 39 became 35 and this 40
            // becomes 36, which stops what 35 started. m_pressed is cleared as well as the timer,
            // because a timeout may already be waiting for the mutex.
            m_pressed = false;
            if (m_pressTimer)
                m_pressTimer->cancel();
            QLOG_DEBUG() << "is_longPress :" << m_longPress;
            if (m_longPress) {
                m_longPress = false;
                *code = 36;
            } else {
                *code = 65;
            }
            break;
        // The switch runs once per event, so the 39 made here goes on to resolveCode as the M
        // key's start and does not arm the timer.
        case 35:
            *code = 39;
            break;
        case 36:
            *code = 40;
            break;
        case 65: {
            // A voice function on the M key drops this event; other functions get 40, the M key's
            // stop code. Only these three count, not the recordings that isVoiceActionType
            // includes.
            const int t = currentMKeyFunction();
            if (t == ActionType_VoiceTyping || t == ActionType_TranslationTyping ||
                t == ActionType_VoiceSearch)
                return false;
            *code = 40;
            break;
        }
        default:
            break;
        }
        break;
    case 265:
    case 281:
    case 295: {
        // One lookup per event, so entries do not chain: 66 becomes 65 and stays 65, although 65
        // itself becomes 67. The AI key's codes thereby act as the M key and the translation key's
        // as the AI key.
        static const QHash<int, int> map = {{65, 67}, {35, 39}, {36, 40}, {66, 65}, {37, 35}, {38, 36}};
        *code = map.value(*code, *code);
        break;
    }
    case 280: {
        // Only the AI key's codes move to the M key here; 66, 37 and 38 keep the translation key's
        // function.
        static const QHash<int, int> map = {{35, 39}, {36, 40}, {65, 67}};
        *code = map.value(*code, *code);
        break;
    }
    default:
        break;
    }
    return true;
}

// Works in two stages. The first switch takes codes that accept repeated clicks, the second only
// single ones. Keys with a configurable function look it up at each event, so start and stop are
// resolved separately.
void MouseDevice::resolveCode(int code, const DeviceKeyEvent& event)
{
    // A key's function, or the AI search for the function code 23.
    const auto startOrStop = [this](int type, bool start, const QString& text) {
        if (type == kAiSearchHold)
            start ? keyActionStart() : keyActionStop();
        else
            emitFunction(QuilletActionType(type), start ? kOn : kOff, text);
    };
    // The short clicks ask for their function with the off flag only.
    const auto shortClick = [this](int type, const QString& text) {
        if (type == kAiSearchClick)
            aiSearchClick();
        else
            emitFunction(QuilletActionType(type), kOff, text);
    };
    // The function behind codes 39 and 40. Products with a short click on the M key ask
    // mKeyFunction with false, where code 67 asks it with true; the others use the position that
    // switchMKeyFunction moves.
    const auto mKeyType = [this] {
        const bool shortClickProduct =
            m_context && m_context->productInfo && m_context->productInfo->mKeyShortClick;
        return shortClickProduct ? mKeyFunction(false) : currentMKeyFunction();
    };

    switch (code) {
    case 65:
        return shortClick(aiKeyFunction(true), QStringLiteral("M Start"));
    case 66:
        return shortClick(translationKeyFunction(true), QStringLiteral("M Start"));
    case 67:
        return shortClick(mKeyFunction(true), QStringLiteral("M Stop"));
    case 113:
    case 114:
        // A first click does nothing. The second, and each further one, moves the position by one
        // if it came within SwitchIntervalMs of the one before.
        if (event.clickCount > 1 && event.clickIntervel < SwitchIntervalMs)
            switchMKeyFunction(code);
        return;
    default:
        break;
    }
    // Repeats end here, so a double click on a hold key cannot start its function a second time.
    if (event.clickCount != 1)
        return;
    const BaseSetting* s = m_context ? m_context->settings : nullptr;
    // True only when context and settings exist, which startChat relies on without checking.
    const bool chat = s && s->chat_enable;
    switch (code) {
    case 33:
        emitFunction(ActionType_VoiceTyping, kOn, QStringLiteral("Start Typing"));
        break;
    case 34:
        emitFunction(ActionType_VoiceTyping, kOff, QStringLiteral("Stop Typing"));
        break;
    case 35:
        startOrStop(aiKeyFunction(false), true, QStringLiteral("Start AI Typing"));
        break;
    case 36:
        startOrStop(aiKeyFunction(false), false, QStringLiteral("Stop AI Typing"));
        break;
    case 37:
        startOrStop(translationKeyFunction(false), true, QStringLiteral("Start Translation Typing"));
        break;
    case 38:
        startOrStop(translationKeyFunction(false), false, QStringLiteral("Stop Translation Typing"));
        break;
    case 39:
        startOrStop(mKeyType(), true, QStringLiteral("M Start"));
        break;
    case 40:
        startOrStop(mKeyType(), false, QStringLiteral("M Start"));
        break;
    case 49:
        if (chat)
            startChat();
        else
            emitFunction(ActionType_VoiceTyping, kOn, QStringLiteral("Start Typing"));
        break;
    case 50:
        if (chat) {
            QLOG_DEBUG() << "stop chating";
            emitFunction(ActionType_Chat, kOff, QStringLiteral("Stop Chating"));
        } else {
            emitFunction(ActionType_VoiceTyping, kOff, QStringLiteral("Stop Typing"));
        }
        break;
    default:
        break;
    }
}

void MouseDevice::startChat()
{
    const BaseSetting* s = m_context->settings;
    // Both settings are "disable" switches, so with neither set the subtitle and the translation
    // are on: 0x1 | 0x10 | 0x40 | 0x20 = 0x71, logged in binary as 1110001.
    int flags = FunctionFlag_On | FunctionFlag_Recognize;
    if (!s->double_subtitle_ui_disable)
        flags |= FunctionFlag_Subtitle;
    if (!s->double_subtitle_ui_trans_disable)
        flags |= FunctionFlag_Translate;
    QLOG_DEBUG() << QStringLiteral("start chating") + QStringLiteral(", flags -  ") +
                        QStringLiteral("%1").arg(flags, 8, 2, QLatin1Char(' '));
    emitFunction(ActionType_Chat, QuilletFunctionFlags(flags), QStringLiteral("Start Chating"));
}

void MouseDevice::switchMKeyFunction(int code)
{
    BaseSetting* s = m_context ? m_context->settings : nullptr;
    if (!s)
        return;
    // The positions that currentMKeyFunction reads: the long-press list only.
    const QVector<int> items = mKeyLongPressList(*s);
    // Must leave here: the modulo below would divide by zero. MessageOnly marks the event as
    // carrying a notice.
    if (items.isEmpty()) {
        QLOG_WARN() << "没有自定义常用功能, 无法切换!";
        emitFunction(ActionType_MKey, FunctionFlag_MessageOnly,
                     QCoreApplication::translate("TNotify", "没有设置常用功能, 无法切换，请设置后再尝试!"));
        return;
    }
    const int n = items.size();
    // A negative index, nothing chosen yet, goes to the first entry in either direction. Otherwise
    // 113 steps forward and 114 back, both wrapping: with three entries, back from 0 is (0 - 1 +
    // 3) % 3 = 2. The modulo also pulls in an index left over from a longer list: 5 forward
    // becomes 0.
    int index = s->mKey_functionIndex;
    if (index < 0)
        index = 0;
    else if (code == 113)
        index = (index + 1) % n;
    else
        index = (index - 1 + n) % n;
    // The event carries no position, so the new one is written before it goes out.
    writeDeviceSetting(s, QStringLiteral("mKey_functionIndex"), index);
    emitFunction(ActionType_MKey, kOn, QStringLiteral("M Key clicked"));
}

// The timer is made at the first press and reused, so models that never need it get no thread.
void MouseDevice::startPressTimer()
{
    Lock lock(m_keyMutex);
    if (!m_pressTimer)
        m_pressTimer = std::make_unique<LongPressTimer>([this](quint64 armed) { onPressTimeout(armed); });
    m_pressed = true;
    // The mutex is held until the number is stored; a timeout that comes at once waits for it and
    // compares with the right value.
    m_pressArmed = m_pressTimer->arm(LongPressMs);
}

// Runs in the timer's thread. The mutex orders it against the key events: if the release got it
// first, m_pressed is false; if a new press did, the numbers differ, say 4 against 5, and the old
// countdown is ignored.
void MouseDevice::onPressTimeout(quint64 armed)
{
    Lock lock(m_keyMutex);
    // Released, or pressed again, since this countdown began.
    if (!m_pressed || armed != m_pressArmed)
        return;
    // Must be set before resolveKey, or remapForModel would take the 39 below for a new press and
    // arm the timer again. It stays set until the release turns it into the stop code.
    m_longPress = true;
    QLOG_DEBUG() << "onTimeout";
    DeviceKeyEvent event;
    event.clickCount = 1;
    event.key = 39;
    resolveKey(event);
    m_pressed = false;
}

// Resolves Ctrl+Alt+Shift chords, which come in start and stop pairs: Z and X for typing, P and Y
// for the M key, G and A for translation, V and B for search. Events from elsewhere return true
// untouched, a click count below 1 returns false, and the rest return true whether or not a chord
// matched. m_typingOn is not changed here.
bool MouseDevice::resolveChordKey(const DeviceKeyEvent& event)
{
    Lock lock(m_keyMutex);
    if (!fromKeyboard(event))
        return true;
    if (event.clickCount < 1)
        return false;
    try {
        KeyAction* action = searchAction();
        const auto chord = [&event](int letter) { return chordIs(event, ctrlAltShift(letter)); };
        if (chord(Qt::Key_Z))
            emitFunction(ActionType_VoiceTyping, kOn, QStringLiteral("Start Typing"));
        if (chord(Qt::Key_X))
            emitFunction(ActionType_VoiceTyping, kOff, QStringLiteral("Stop Typing"));
        if (chord(Qt::Key_P))
            emitFunction(QuilletActionType(currentMKeyFunction()), kOn, QStringLiteral("M Start"));
        if (chord(Qt::Key_Y))
            emitFunction(QuilletActionType(currentMKeyFunction()), kOff, QStringLiteral("M Stop"));
        if (chord(Qt::Key_G))
            emitFunction(ActionType_TranslationTyping, kOn, QStringLiteral("Start Translation Typing"));
        if (chord(Qt::Key_A))
            emitFunction(ActionType_TranslationTyping, kOff, QStringLiteral("Stop Translation Typing"));
        if (chord(Qt::Key_V)) {
            // With a search action the speech is typed into that action's page, so voice typing
            // starts after the page is opened; without one, the voice search runs instead.
            if (action) {
                QLOG_DEBUG() << "context->selectedAction = action";
                m_context->selectedAction = action;
                openKeyActionPage(action, true);
                emitFunction(ActionType_VoiceTyping, kOn, QStringLiteral("Start Typing"));
            } else {
                emitFunction(ActionType_VoiceSearch, kOn, QStringLiteral("Start Search"));
            }
        }
        // The chord with B, and B alone.
        if (event.key == Qt::Key_B) {
            // Has to make the same choice as V, so that the function stopped is the one V started.
            if (action)
                emitFunction(ActionType_VoiceTyping, kOff, QStringLiteral("Stop Typing"));
            else
                emitFunction(ActionType_VoiceSearch, kOff, QStringLiteral("Stop Search"));
        }
        if (chord(Qt::Key_U) && action)
            openKeyActionPage(action, false);
    }
    CATCH_REPORT_EXCEPTION
    return true;
}

// Unlike the other keyboard handlers it ignores the click count; it returns false only for keys
// outside the table. F7 works as push-to-talk: Press_On starts typing and any other status stops
// it.
bool MouseDevice::resolveFunctionKey(const DeviceKeyEvent& event)
{
    Lock lock(m_keyMutex);
    if (!fromKeyboard(event))
        return true;
    const auto it = virtualKeyToQtFunctionKey.constFind(event.key);
    if (it == virtualKeyToQtFunctionKey.constEnd())
        return false;
    try {
        const int qtKey = it.value();
        QLOG_DEBUG() << "Key value = " << qtKey;
        if (keyMatches(qtKey, QKeySequence(Qt::Key_F7))) {
            const bool start = event.KeyPressStatus == Event::Press_On;
            emitFunction(ActionType_VoiceTyping, start ? kOn : kOff,
                         start ? QStringLiteral("Start Typing") : QStringLiteral("Stop Typing"));
            m_typingOn = start;
        }
        // Acts on the release alone, so one press opens the page once.
        if (keyMatches(qtKey, QKeySequence(Qt::Key_F10)) && event.KeyPressStatus == Event::Press_Off) {
            if (KeyAction* action = searchAction())
                openKeyActionPage(action, false);
        }
    }
    CATCH_REPORT_EXCEPTION
    return true;
}

// Ctrl+1 toggles voice typing and Ctrl+2 translation typing, by the status rules of toggleTyping.
// The else keeps one event from toggling the shared flag twice.
bool MouseDevice::handleCombineKey(const DeviceKeyEvent& event)
{
    Lock lock(m_keyMutex);
    if (!fromKeyboard(event))
        return true;
    if (event.clickCount < 1)
        return false;
    try {
        if (chordIs(event, int(Qt::CTRL) | Qt::Key_1))
            toggleTyping(event.KeyPressStatus, ActionType_VoiceTyping, QStringLiteral("Start Typing"),
                         QStringLiteral("Stop Typing"));
        else if (chordIs(event, int(Qt::CTRL) | Qt::Key_2))
            toggleTyping(event.KeyPressStatus, ActionType_TranslationTyping,
                         QStringLiteral("Start Translation Typing"),
                         QStringLiteral("Stop Translation Typing"));
        // Sent after every keyboard event that gets this far, not just after the two chords, so
        // the device is told the present state again. The last digit is 1 while typing is on; it
        // has to follow the toggles to carry the new state.
        writeCommand(DeviceCommand::bytes(m_typingOn ? "0a032401" : "0a032400"));
    }
    CATCH_REPORT_EXCEPTION
    return true;
}
