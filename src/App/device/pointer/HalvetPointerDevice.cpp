/*
 * Maps key codes to recording, M key and volume requests, and keeps the M key's selection in the
 * device settings. resolveKey starts and stops whatever currentMKeyFunction reads from those
 * settings, and a quick repeated click of key 113 moves the selection on through
 * switchMKeyFunction. Nothing is cached here, so changed settings apply from the next key event.
 */
#include "QsLog.h"
#include "config/setting/PointerSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceSettingWrite.h"
#include "device/pointer/PointerDevice.h"

#include <QCoreApplication>

bool HalvetPointerDevice::resolveKey(const DeviceKeyEvent& event)
{
    if (event.clickCount < 1)
        return false;
    if (event.clickCount == 1) {
        // The codes are decimal here and hexadecimal in PointerDevice: 81 is 0x51, which starts
        // ActionType_AsrRecording there but ActionType_Recording here.
        switch (event.key) {
        case 81:
        case 116:
        case 118:
            emitFunction(ActionType_Recording, QuilletFunctionFlags(0xB1), QStringLiteral("Start Record"));
            break;
        case 82:
        case 117:
        case 119:
            emitFunction(ActionType_Recording, FunctionFlag_Off, QStringLiteral("Stop Record"));
            break;
        case 122:
        case 124: {
            const PointerSetting* s = pointerSetting();
            // The two values differ in bit 0x40 alone, which subtitle_ui_disable removes; without
            // pointer settings 0x71 applies.
            const int flags = s && s->subtitle_ui_disable ? 0x31 : 0x71;
            emitFunction(ActionType_AsrRecording, QuilletFunctionFlags(flags),
                         QStringLiteral("Start Record"));
            break;
        }
        case 123:
        case 125:
            emitFunction(ActionType_AsrRecording, FunctionFlag_Off, QStringLiteral("Stop Record"));
            break;
        case 114:
            emitFunction(QuilletActionType(currentMKeyFunction()), FunctionFlag_On,
                         QStringLiteral("M Start"));
            break;
        case 115:
            emitFunction(QuilletActionType(currentMKeyFunction()), FunctionFlag_Off,
                         QStringLiteral("M Stop"));
            break;
        default:
            break;
        }
    } else {
        QLOG_TRACE() << QStringLiteral("键值:") + event.toString();
        // Counts of 2 and more arrive here, so a third quick click switches once more.
        if (event.key == 113 && event.clickIntervel < 500)
            switchMKeyFunction();
    }
    // Outside the click-count branches, so repeated clicks each change the volume.
    if (event.key == 120)
        emitFunction(ActionType_Volume, FunctionFlag_Up, QStringLiteral("Volume Up"));
    else if (event.key == 121)
        emitFunction(ActionType_Volume, FunctionFlag_Down, QStringLiteral("Volume Down"));
    return false;
}

void HalvetPointerDevice::switchMKeyFunction()
{
    BaseSetting* s = m_context ? m_context->settings : nullptr;
    if (!s)
        return;
    const QStringList items = s->mKey_functions.split(QLatin1Char(','));
    // Splitting an empty string gives one empty item, not an empty list, so the string itself has
    // to be tested.
    if (s->mKey_functions.isEmpty() || items.isEmpty()) {
        QLOG_WARN() << "没有自定义常用功能, 无法切换!";
        emitFunction(ActionType_MKey, FunctionFlag_MessageOnly,
                     QCoreApplication::translate("TNotify", "没有设置常用功能, 无法切换，请设置后再尝试!"));
        return;
    }
    // A value of 0 or more is a fixed choice that overrides the list. With mKey_function 1, index
    // 2 and three items, the first switch clears the choice and entry 2 applies; the next gives (2
    // + 1) % 3 = 0.
    if (s->mKey_function < 0) {
        const int index = (s->mKey_functionIndex + 1) % int(items.size());
        writeDeviceSetting(s, QStringLiteral("mKey_functionIndex"), index);
    } else {
        writeDeviceSetting(s, QStringLiteral("mKey_function"), -1);
    }
    emitFunction(ActionType_MKey, FunctionFlag_On, QStringLiteral("M Key clicked"));
}

int HalvetPointerDevice::currentMKeyFunction()
{
    const BaseSetting* s = m_context ? m_context->settings : nullptr;
    if (!s)
        return -1;
    int value = s->mKey_function;
    if (value < 0) {
        const QStringList items = s->mKey_functions.split(QLatin1Char(','));
        const int index = s->mKey_functionIndex;
        // An index outside the list gives -2, which the switch below turns into -1, as it does
        // every value but 0 to 2.
        value = index >= 0 && index < items.size() ? items.at(index).trimmed().toInt() : -2;
    }
    switch (value) {
    case 0:
        return ActionType_Spotlight;
    case 1:
        return ActionType_Magnifier;
    case 2:
        return ActionType_Laser;
    default:
        return -1;
    }
}

QString HalvetPointerDevice::deviceTypeName()
{
    return QCoreApplication::translate("TNotify", "Halvet 翻页笔");
}

QString HalvetPointerDevice::recordProductName() const
{
    return QStringLiteral("Halvet 翻页笔");
}
