/*
 * Turns a device's raw reports into model, status, key and function events, and answers which
 * action a key stands for. handleData runs first: it settles the model, passes the report to
 * updateStatus, then turns the key byte into an event through makeKeyEvent and gives it to
 * resolveKey. Click counting rests on lastKey, lastPressTime and clickCount, which persist between
 * reports. The key look-ups read the context's settings and return -1 when there are none, while
 * emitFunction filters what leaves as invokeFunction.
 */
#include "device/IDeviceLogic.h"

#include "QsLog.h"
#include "ThreadSync.h"
#include "config/setting/BaseSetting.h"
#include "config/setting/MouseSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceSettingWrite.h"
#include "device/IDeviceFactory.h"
#include "device/Product.h"
#include "device/ReportFrame.h"
#include "logic/businessLogic/monitor/IDeviceListener.h"

#include <QDateTime>

#include <mutex>

namespace {

std::function<qint64()>& testClock()
{
    static std::function<qint64()> clock;
    return clock;
}

qint64 nowMs()
{
    const std::function<qint64()>& clock = testClock();
    return clock ? clock() : QDateTime::currentMSecsSinceEpoch();
}

// One comma list of action numbers; items that are no number are skipped.
QVector<int> actionList(const QString& text)
{
    // "3, x,5" gives 3 and 5. An empty text splits into one empty item, which is no number, so the
    // list stays empty.
    QVector<int> list;
    for (const QString& item : text.split(QLatin1Char(','))) {
        bool ok = false;
        const int value = item.trimmed().toInt(&ok);
        if (ok)
            list.append(value);
    }
    return list;
}

} // namespace

QVector<int> IDeviceLogic::mKeyLongPressList(const BaseSetting& settings)
{
    // Long-press actions stand before the first semicolon, short-press ones after it: "1,2;3"
    // gives long {1, 2} and short {3}. Without a semicolon the short list is empty.
    return actionList(settings.mKey_functions.section(QLatin1Char(';'), 0, 0));
}

QVector<int> IDeviceLogic::mKeyShortPressList(const BaseSetting& settings)
{
    return actionList(settings.mKey_functions.section(QLatin1Char(';'), 1, 1));
}

void registerDeviceMetaTypes()
{
    static std::once_flag once;
    // The static initialiser below and each constructor come through here, on whatever thread;
    // call_once makes the later calls do nothing.
    std::call_once(once, [] {
        // Under their declared names first, then the names slots and signals use.
        ThreadSync::registerMetaType<QuilletActionType>("QuilletActionType");
        qRegisterMetaType<QuilletActionType>("Quillet_Action_Type");
        ThreadSync::registerMetaType<QuilletFunctionFlags>("QuilletFunctionFlags");
        qRegisterMetaType<QuilletFunctionFlags>("Quillet_Function_Flags");
        ThreadSync::registerMetaType<NotifyType>("NotifyType");
        ThreadSync::registerMetaType<DeiveStatus>("DeiveStatus");
        qRegisterMetaType<DeiveStatus>("HidDeiveStatus");
        ThreadSync::registerMetaType<DeviceContext*>("DeviceContext*");
    });
}

namespace {
// The listener threads hand these over from their first report on.
const bool deviceTypesRegistered = (registerDeviceMetaTypes(), true);
} // namespace

QString IDeviceLogic::DeviceKeyEvent::toString() const
{
    return QStringLiteral("key : 0x%1 ,").arg(key, 2, 16, QLatin1Char('0')) +
           QStringLiteral("clickCount : %1 ,").arg(clickCount) +
           QStringLiteral("clickIntervel : %1").arg(clickIntervel) +
           QStringLiteral("KeyPressStatus : %1").arg(KeyPressStatus);
}

IDeviceLogic::IDeviceLogic(DeviceContext* context) : QObject(nullptr), m_context(context)
{
    registerDeviceMetaTypes();
}

IDeviceLogic::~IDeviceLogic() = default;

DeiveStatus* IDeviceLogic::status()
{
    return &m_status;
}

bool IDeviceLogic::queryInfo(int, AudioRecordVO*)
{
    return true;
}

void IDeviceLogic::preloadSearchPage() {}

BaseSetting* IDeviceLogic::createSetting()
{
    return new BaseSetting();
}

void IDeviceLogic::handleData(const unsigned char* report, int length)
{
    const ReportFrame frame(report, length);
    DeviceHardwareInfo* device = m_context ? m_context->device : nullptr;
    // Only a stored model of 0 starts detection; UnknownModel does not. While detectModel answers
    // 0, the next report tries again.
    if (device && !device->isBle() && device->model() == 0) {
        const int model = IDeviceListener::detectModel(device, frame.data(), ReportFrame::Size);
        if (model != 0) {
            // Stored before match, which reads the model from the record to choose the entry. If
            // no entry fits, the context keeps its former product.
            device->setModel(model);
            if (m_context->factory)
                m_context->factory->match(m_context);
            emit notifyChange(NotifyType_Model, 0, model);
        }
    }
    // Comes before the key test so that a report without a key still updates the status.
    updateStatus(report, length);
    const int key = frame[5];
    if (key == 0)
        return;
    const DeviceKeyEvent event = makeKeyEvent(key);
    QLOG_DEBUG() << "handleData handleKey" << key;
    // True means the key is dealt with and counting starts afresh. While resolveKey returns false,
    // repeats of one key arrive as counts 1, 2, 3; after true the next one is 1 again.
    if (resolveKey(event))
        clickCount = 0;
}

void IDeviceLogic::detach() {}
void IDeviceLogic::bleIdentified(int, int) {}

bool IDeviceLogic::resolveKey(const DeviceKeyEvent&)
{
    return true;
}

bool IDeviceLogic::resolveChordKey(const DeviceKeyEvent&)
{
    return true;
}

bool IDeviceLogic::resolveFunctionKey(const DeviceKeyEvent&)
{
    return true;
}

bool IDeviceLogic::handleCombineKey(const DeviceKeyEvent&)
{
    return true;
}

void IDeviceLogic::updateStatus(const unsigned char*, int) {}

int IDeviceLogic::currentMKeyFunction()
{
    BaseSetting* s = m_context ? m_context->settings : nullptr;
    if (!s)
        return -1;
    if (s->mKey_functionIndex < 0)
        return s->mKey_function;
    const QVector<int> list = mKeyLongPressList(*s);
    const int model = m_context->device ? m_context->device->model() : DeviceHardwareInfo::UnknownModel;
    // These models answer Enter for any index of 0 or more, whatever the list holds.
    if (model == 52 || model == 56)
        return ActionType_Enter;
    // An index past the end, such as 2 in a list of two, falls back to the single stored function.
    if (s->mKey_functionIndex < list.size())
        return list.at(s->mKey_functionIndex);
    return s->mKey_function;
}

int IDeviceLogic::mKeyFunction(bool shortPress)
{
    BaseSetting* s = m_context ? m_context->settings : nullptr;
    if (!s)
        return -1;
    const QVector<int> longList = mKeyLongPressList(*s);
    const QVector<int> shortList = mKeyShortPressList(*s);
    if (s->mKey_functionIndex >= 0) {
        const QVector<int>& list = shortPress ? shortList : longList;
        // The index picks from the long list only; a short press takes the first short entry. With
        // "1,2;3" and index 1, long gives 2 and short gives 3. A list too short falls through to
        // the stored choices.
        const int index = shortPress ? 0 : s->mKey_functionIndex;
        if (index < list.size())
            return list.at(index);
    }
    // The first entries become the stored choice; the write may reach the
    // record later (from a listener thread), so the answer does not wait for it.
    int longFunction = s->mKeyLong_function;
    int shortFunction = s->mKeyShort_function;
    // -1 marks a choice not yet made. Both are filled whichever press asked, and with an empty
    // list the answer stays -1.
    if (longFunction == -1 && !longList.isEmpty()) {
        longFunction = longList.first();
        writeDeviceSetting(s, QStringLiteral("mKeyLong_function"), QVariant(longFunction));
    }
    if (shortFunction == -1 && !shortList.isEmpty()) {
        shortFunction = shortList.first();
        writeDeviceSetting(s, QStringLiteral("mKeyShort_function"), QVariant(shortFunction));
    }
    return shortPress ? shortFunction : longFunction;
}

int IDeviceLogic::translationKeyFunction(bool shortPress)
{
    const auto* s = dynamic_cast<const MouseSetting*>(m_context ? m_context->settings : nullptr);
    if (!s)
        return -1;
    return shortPress ? s->trKeyShort_function : s->trKeyLong_function;
}

int IDeviceLogic::aiKeyFunction(bool shortPress)
{
    const auto* s = dynamic_cast<const MouseSetting*>(m_context ? m_context->settings : nullptr);
    if (!s)
        return -1;
    return shortPress ? s->aiKeyShort_function : s->aiKeyLong_function;
}

void IDeviceLogic::emitFunction(QuilletActionType type, QuilletFunctionFlags flags, const QString& message)
{
    const bool voiceStop = (type == ActionType_VoiceTyping || type == ActionType_TranslationTyping ||
                            type == ActionType_VoiceSearch) &&
                           flags.testFlag(FunctionFlag_Off);
    // Only an Off of the three voice actions can be held back here; the same action without that
    // flag goes out.
    if (voiceStop && m_context &&
        m_context->isFunctionEnabled(false, QStringLiteral("closeflow_by_emptydata")))
        return;
    emit invokeFunction(type, flags, message);
}

IDeviceLogic::DeviceKeyEvent IDeviceLogic::makeKeyEvent(int key)
{
    const qint64 now = nowMs();
    const QString product = m_context && m_context->device ? m_context->device->product : QString();
    const QString code = QStringLiteral("%1").arg(key, 2, 16, QLatin1Char('0'));
    // lastKey survives reports with key 0, so the same key after such a report still counts as a
    // repeat: presses at 1000 and 1180 ms give count 2 and interval 180.
    if (key == lastKey) {
        QLOG_TRACE() << product + QStringLiteral(":[无变化] Typing Key : 0x") + code;
        currentTime = now;
        ++clickCount;
        clickIntervel = int(now - lastPressTime);
    } else {
        QLOG_TRACE() << product + QStringLiteral(":[变化] Typing Key: 0x") + code;
        clickCount = 1;
    }
    // Updated after the interval is computed; earlier, it would come out as 0.
    lastPressTime = now;
    lastKey = key;

    DeviceKeyEvent event;
    event.clickCount = clickCount;
    event.clickIntervel = clickIntervel;
    event.key = key;
    return event;
}

QString IDeviceLogic::productName() const
{
    return m_context && m_context->productInfo ? m_context->productInfo->displayName : QString();
}

QAudioDeviceInfo IDeviceLogic::getAudioDevice() const
{
    QList<QAudioDeviceInfo> inputs;
    try {
        inputs = QAudioDeviceInfo::availableDevices(QAudio::AudioInput);
    } catch (...) {
        QLOG_FATAL()
            << "Crash in QAudioDeviceInfo::availableDevices(QAudio::AudioInput), Use defaultInputDevice "
               "instead!";
        return QAudioDeviceInfo::defaultInputDevice();
    }
    for (const QAudioDeviceInfo& input : inputs)
        QLOG_DEBUG() << "getAudioDevice - audio input: " << input.deviceName();
    const QString inputDevice =
        m_context && m_context->productInfo ? m_context->productInfo->inputDevice : QString();
    const QString product = m_context && m_context->device ? m_context->device->product : QString();
    QLOG_DEBUG() << "getAudioDevice - context->productInfo->inputDevice: " << inputDevice
                 << ", context->device->product:" << product;

    // The configured name is tried on all inputs before the product name gets a turn. Empty names
    // must be skipped, since every string contains the empty one and the first input would win.
    for (const QString& name : {inputDevice, product}) {
        if (name.isEmpty())
            continue;
        for (const QAudioDeviceInfo& input : inputs) {
            if (input.deviceName().contains(name, Qt::CaseInsensitive))
                return input;
        }
    }
    return QAudioDeviceInfo::defaultInputDevice();
}

void IDeviceLogic::setClockForTesting(std::function<qint64()> clock)
{
    // One clock serves every logic; an empty function brings the system time back.
    testClock() = std::move(clock);
}
