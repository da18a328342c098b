// The hardware side of the voice mice: status reports, DPI steps and
// commands, switches, and the new settings record.
#include "QsLog.h"
#include "config/setting/MouseSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceStatusUpdate.h"
#include "device/Product.h"
#include "device/ReportFrame.h"
#include "device/mouse/DpiTable.h"
#include "device/mouse/MouseDevice.h"
#include "logic/businessLogic/monitor/IDeviceListener.h"
#include "util/AppHelper.h"
#include "util/ErrorReport.h"

#include <QJsonDocument>
#include <QOperatingSystemVersion>
#include <QPointer>
#include <QTimer>
#include <QWidget>

using HardwareLock = std::lock_guard<std::mutex>;

// Chooses the bit layout updateStatus reads. A BLE device qualifies by its service, and any device
// by its manufacturer, compared as a whole string without regard to case. With no device the older
// layout applies.
bool MouseDevice::usesNewProtocol() const
{
    const DeviceHardwareInfo* device = m_context ? m_context->device : nullptr;
    if (!device)
        return false;
    if (device->isBle() && IDeviceListener::isNewerLayoutService(device->serviceUuid))
        return true;
    for (const char* maker : {"Velto.AI", "vesk.Ltd", "Velto.usbAudio"}) {
        if (device->manufacturer.compare(QLatin1String(maker), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void MouseDevice::updateStatus(const unsigned char* report, int length)
{
    const ReportFrame b(report, length);
    // calculateDpis takes m_hardwareMutex itself, and that mutex is not recursive, so this call
    // has to stay outside the locked block below.
    calculateDpis(b[7], b[4]);
    const bool newProtocol = usesNewProtocol();
    {
        HardwareLock lock(m_hardwareMutex);
        // The new layout packs both switches into byte 1, bit 2 for the address switch and bit 1
        // for the light: 0x04 gives 1 and 0, 0x06 gives 1 and 1. The older layout uses the lowest
        // bit of bytes 9 and 6.
        m_openUrlSwitch = newProtocol ? (b[1] >> 2) & 1 : b[9] & 1;
        m_lightSwitch = newProtocol ? (b[1] >> 1) & 1 : b[6] & 1;
    }
    DeviceHardwareInfo* device = m_context ? m_context->device : nullptr;
    // A zero in byte 10 leaves the serial number as it is, and so does a present serial that
    // starts with "pravik" in exactly this case.
    if (device && b[10] != 0 && !device->serialNumber().startsWith(QLatin1String("pravik"))) {
        const QPair<QString, QString> serials =
            IDeviceListener::composeSerialNumbers(b.data(), ReportFrame::Size);
        device->setSerialNumber(serials.first);
        QLOG_INFO() << "serialNumber:" << serials.first;
        emit notifyChange(NotifyType_SerialNumber, QString(), QString());
        device->setSerialNumberAlt(serials.second);
    }
    DeviceStatusUpdate::publish(this, b[3]);
}

// Stores the sensor and step of a report, and tells the main window when the step's index moved.
// The lock ends before the window is called.
void MouseDevice::calculateDpis(int sensorIndex, int code)
{
    bool changed = false;
    int index;
    {
        HardwareLock lock(m_hardwareMutex);
        m_opticalIC = static_cast<unsigned char>(sensorIndex);
        const DpiTable::Table& table = DpiTable::forSensor(sensorIndex);
        // The list is filled from the table of the first report's sensor and then kept, so
        // repeated reports don't append the same values again.
        if (!m_dpiListBuilt) {
            QLOG_DEBUG() << "MouseDevice::calculateDpis" << sensorIndex;
            for (const DpiTable::Entry& entry : table)
                m_dpiList.append(QString::number(entry.dpi));
            m_dpiListBuilt = true;
        }
        // setDpi takes this flag as proof that m_opticalIC came from a report and is no longer the
        // initial 0xFF, so both are set in one locked block.
        m_statusReceived = true;
        const DpiTable::Step step = DpiTable::stepOf(table, code);
        index = step.index;
        m_dpi = step.dpi;
        // Compared before the old index is overwritten. The index starts at 0, so a first report
        // at step 0 sends no notice, while one at step 2 does.
        changed = index != m_dpiIndex;
        m_dpiIndex = index;
    }
    if (!changed)
        return;
    if (QWidget* main = AppHelper::instance()->mainWidget())
        QMetaObject::invokeMethod(main, "setCurrentDpi", Qt::QueuedConnection, Q_ARG(int, index));
}

// Copies the sensor under the lock and searches the table after releasing it. The caller must not
// hold m_hardwareMutex.
QByteArray MouseDevice::dpiCommand(int dpi) const
{
    unsigned char sensor;
    {
        HardwareLock lock(m_hardwareMutex);
        sensor = m_opticalIC;
    }
    if (const DpiTable::Entry* entry = DpiTable::entryOf(DpiTable::forSensor(sensor), dpi)) {
        // The code is appended as one raw byte after the three fixed ones: a code of 5 gives
        // 0a032205.
        const QByteArray command = QByteArray::fromHex("0a0322") + char(entry->code);
        QLOG_DEBUG() << "DPI buff data = 0x" + command.toHex();
        return command;
    }
    REPORT_ERROR() << "The optical IC is not in list, please check!"
                   << " 光电ic不存在或者无法找到对应的dpi数据";
    return QByteArray();
}

// dpiCommand answers an unlisted DPI with an empty array, which ends here. Without a listener the
// command is dropped silently.
void MouseDevice::writeCommand(const QByteArray& command)
{
    if (command.isEmpty()) {
        QLOG_DEBUG() << "no command: nothing written to the device";
        return;
    }
    if (m_context && m_context->listener)
        m_context->listener->write(command);
}

void MouseDevice::setDpi(int dpi)
{
    try {
        QLOG_DEBUG() << "设置dpi" << dpi;
        bool received;
        {
            HardwareLock lock(m_hardwareMutex);
            received = m_statusReceived;
        }
        // The flag was copied and the lock released first, because dpiCommand locks the same
        // mutex.
        if (received) {
            writeCommand(dpiCommand(dpi));
            return;
        }
        // The refresh asks for the report that names the sensor, without which no table can be
        // chosen. The timer fires only if the calling thread runs an event loop.
        if (m_context && m_context->listener)
            m_context->listener->refresh();
        // In the calling thread; the guard drops it when the device is gone by then.
        QTimer::singleShot(DpiWaitMs, [guard = QPointer<MouseDevice>(this), dpi] {
            if (!guard)
                return;
            bool received;
            {
                HardwareLock lock(guard->m_hardwareMutex);
                received = guard->m_statusReceived;
            }
            // With still no report after the wait, the request is dropped and not tried again.
            if (received)
                guard->writeCommand(guard->dpiCommand(dpi));
        });
    }
    CATCH_REPORT_EXCEPTION
}

int MouseDevice::dpi() const
{
    HardwareLock lock(m_hardwareMutex);
    return m_dpi;
}

QStringList MouseDevice::dpiList() const
{
    HardwareLock lock(m_hardwareMutex);
    return m_dpiList;
}

// DPI and switches are copied in one locked block; connection and battery come from the context
// afterwards. Before the first report the switches read 0, not the record's unset -1.
MouseHardwareSetting MouseDevice::hardwareSetting() const
{
    MouseHardwareSetting setting;
    {
        HardwareLock lock(m_hardwareMutex);
        // The index becomes a character code, not a digit: sensor 5 gives U+0005, not "5".
        setting.iC = QString(QChar(m_opticalIC));
        setting.dpi = m_dpi;
        setting.dpiIndex = m_dpiIndex;
        setting.enableOpenUrl = m_openUrlSwitch;
        setting.enableLight = m_lightSwitch;
    }
    setting.isBlueTooth = DeviceStatusUpdate::isBleConnection(m_context);
    setting.battery = m_context && m_context->device ? m_context->device->status().battery : 0;
    return setting;
}

// A default record sends nothing, as its DPI and switches are -1. Before the first status report
// the DPI command waits for the timer, so the switch commands go out ahead of it.
void MouseDevice::setHardwareSetting(const MouseHardwareSetting& setting)
{
    if (setting.dpi > 0)
        setDpi(setting.dpi);
    if (setting.enableOpenUrl > -1)
        writeCommand(DeviceCommand::bytes(setting.enableOpenUrl > 0 ? "0a032301" : "0a032300"));
    if (setting.enableLight > -1)
        writeCommand(DeviceCommand::bytes(setting.enableLight > 0 ? "0a032101" : "0a032100"));
}

// The order sets the precedence: fixed defaults first, then the product's values, then the output
// mode. The caller receives a newly allocated record.
BaseSetting* MouseDevice::createSetting()
{
    auto* setting = new MouseSetting();
    setting->mKey_function = ActionType_VoiceTyping;
    if (model() == 280)
        setting->mKey_functions = QStringLiteral("7,8,16;21");
    // The comparison is false on systems other than Windows. "isWin11" is written only when true,
    // and otherwise keeps what the constructor gave it.
    if (QOperatingSystemVersion::current() >= QOperatingSystemVersion::Windows10) {
        if (AppHelper::isWindows11()) {
            QLOG_DEBUG() << "Running on Windows 11";
            setting->setValue(QStringLiteral("isWin11"), QVariant(true));
        } else {
            QLOG_DEBUG() << "Not running on Windows 11";
        }
    }
    const QJsonObject defaults =
        m_context && m_context->productInfo ? m_context->productInfo->setting : QJsonObject();
    QLOG_DEBUG() << "devSetting :"
                 << QString::fromUtf8(QJsonDocument(defaults).toJson(QJsonDocument::Compact));
    static const char* const kTaken[] = {
        "mKeyLong_function",       "mKeyShort_function",     "search_engine",
        "asr_languageAndAccent",   "mKey_functionIndex",     "getword_tranToLanguage",
        "snapshot_tranToLanguage", "translation_toLanguage", "mKey_searchEngine"};
    for (auto it = defaults.constBegin(); it != defaults.constEnd(); ++it) {
        for (const char* name : kTaken) {
            // The product's key need only contain a listed name, so one with a prefix or suffix is
            // taken too, under its full key. Other keys are ignored, and the break prevents a
            // second write when two names match.
            if (it.key().contains(QLatin1String(name))) {
                setting->setValue(it.key(), it.value().toVariant());
                break;
            }
        }
    }
    // Comes after the loop so that no product value can replace it.
    setting->asr_typingOutputMode = 0;
    return setting;
}
