/*
 * Turns a presenter pointer's key codes into start and stop requests and publishes the battery
 * byte of its status reports. resolveKey is a flat table from code to request; the subtitle flags
 * come from the settings at each key event, and the M key's function from currentMKeyFunction. The
 * names and the M key's function come from virtual methods, so a subclass can change them and keep
 * the key table.
 */
#include "device/pointer/PointerDevice.h"

#include "QsLog.h"
#include "config/UiNames.h"
#include "config/setting/PointerSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceStatusUpdate.h"
#include "device/KeyActionWindows.h"
#include "device/ReportFrame.h"
#include "orm/data/AudioRecordVO.h"

#include <QCoreApplication>

namespace {

const QuilletFunctionFlags kOn = FunctionFlag_On;
const QuilletFunctionFlags kOff = FunctionFlag_Off;

} // namespace

PointerDevice::PointerDevice(DeviceContext* context) : IDeviceLogic(context) {}

bool PointerDevice::queryInfo(int skip, AudioRecordVO* record)
{
    if (!record)
        return false;
    if (!skip)
        record->productname = recordProductName();
    return true;
}

QString PointerDevice::recordProductName() const
{
    return QStringLiteral("翻页笔");
}

BaseSetting* PointerDevice::createSetting()
{
    return new PointerSetting();
}

QString PointerDevice::deviceTypeName()
{
    return QCoreApplication::translate("TNotify", "翻页笔");
}

const PointerSetting* PointerDevice::pointerSetting() const
{
    return dynamic_cast<const PointerSetting*>(m_context ? m_context->settings : nullptr);
}

// The function is looked up anew on press and on release; nothing is remembered between the two
// calls.
void PointerDevice::emitMKey(bool press)
{
    const int type = currentMKeyFunction();
    QLOG_DEBUG() << (press ? QStringLiteral("唤起功能: functionType - ")
                           : QStringLiteral("结束功能: functionType - ")) +
                        functionTypeName(1000, type) + QStringLiteral("type: ") + QString::number(type);
    if (press)
        emitFunction(QuilletActionType(type), kOn, QStringLiteral("M Start"));
    else
        emitFunction(QuilletActionType(type), kOff, QStringLiteral("M Stop"));
}

bool PointerDevice::resolveKey(const DeviceKeyEvent& event)
{
    // Logged in hexadecimal, so the value can be matched directly with the case labels below.
    QLOG_DEBUG() << QStringLiteral("resolveKey value = %1").arg(event.key, 2, 16, QLatin1Char('0'))
                 << ", click count = " << event.clickCount;
    switch (event.key) {
    case 0x20:
        emitFunction(ActionType_Recording, kOff, QStringLiteral("Stop Record"));
        break;
    case 0x29:
        emitFunction(ActionType_Magnifier, kOn, QStringLiteral("Open Magnifie"));
        break;
    case 0x30:
        emitFunction(ActionType_Magnifier, kOff, QStringLiteral("Close Magnifie"));
        break;
    case 0x51:
    case 0x74:
    case 0x76: {
        const PointerSetting* s = pointerSetting();
        // Without pointer settings both switches count as off, which gives the full set of flags.
        const bool subtitleHidden = s && s->subtitle_ui_disable;
        const bool recognisedHidden = s && s->subtitle_ui_identify_disable;
        // With both switches off the result is On, Recognize, Subtitle and Translate, the same set
        // key 0x7C sends. subtitle_ui_disable swaps Subtitle for VolumeWindow, and
        // subtitle_ui_identify_disable leaves Translate out.
        QuilletFunctionFlags flags = FunctionFlag_On | FunctionFlag_Recognize;
        flags |= subtitleHidden ? FunctionFlag_VolumeWindow : FunctionFlag_Subtitle;
        if (!recognisedHidden)
            flags |= FunctionFlag_Translate;
        QLOG_DEBUG() << QStringLiteral("唤起功能: functionType - ") + functionTypeName(1000, 1) +
                            QStringLiteral(", flags -  ") + QString::number(int(flags));
        emitFunction(ActionType_AsrRecording, flags, QStringLiteral("Start Record"));
        break;
    }
    // One stop request serves both ways of starting: 0x7D is handled like the others, as stopping
    // needs no display flags.
    case 0x52:
    case 0x75:
    case 0x77:
    case 0x7D:
        emitFunction(ActionType_AsrRecording, kOff, QStringLiteral("Stop Record"));
        break;
    // This key does not consult the settings; its flags are fixed.
    case 0x7C:
        emitFunction(ActionType_AsrRecording,
                     FunctionFlag_On | FunctionFlag_Recognize | FunctionFlag_Translate |
                         FunctionFlag_Subtitle,
                     QStringLiteral("Start Record"));
        break;
    case 0x72:
        emitMKey(true);
        break;
    case 0x73:
        emitMKey(false);
        break;
    default:
        break;
    }
    return false;
}

void PointerDevice::updateStatus(const unsigned char* report, int length)
{
    const ReportFrame b(report, length);
    DeviceStatusUpdate::publish(this, b[3]);
}

void PointerDevice::preloadSearchPage()
{
    KeyActionWindows::preloadSearchPage(m_context);
}
