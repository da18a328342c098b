/*
 * Turns a function picked for one of six mouse keys into a two-byte command for the current
 * listener, and tells the page what the keys do now. A write runs from setKeyBoard through
 * keyAdapt, which makes the key bit, to a command builder and sendCustomKey; saveKeyArr then
 * stores the list position in "custom_key". A read in keyBoard joins two sources: the listener's
 * mask says which keys are custom, the stored positions say with what. Both directions depend on
 * the order of functionNames, which the enum and the stored numbers share.
 */
#include "logic/businessLogic/cefProxy/Handle_Game.h"

#include "QsLog.h"
#include "config/setting/BaseSetting.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/monitor/GameDevListener.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Key name and factory function of each assignable key, by key bit order.
const QStringList kKeyNames = {QStringLiteral("key1"), QStringLiteral("key2"), QStringLiteral("key3"),
                               QStringLiteral("key4"), QStringLiteral("key5"), QStringLiteral("key6")};
// Must match the length of kKeyNames and the zeros in storedPositions; functionNames needs at
// least as many entries, because its first six are the factory functions.
constexpr int kKeyCount = 6;

// Positions of the function list with a fixed command.
enum Function { Dpi = 5, ShowDesktop = 6, Copy = 7, Paste = 8, PlayPause = 9, LightSwitch = 10 };

// Modifier bits and key usages as the HID keyboard tables number them; standardCommand merges the
// modifier into its low byte.
constexpr int kModCtrl = 0x01;
constexpr int kModGui = 0x08;
constexpr int kKeyC = 0x06;
constexpr int kKeyD = 0x07;
constexpr int kKeyV = 0x19;
constexpr int kUsagePlayPause = 0xCD;

QString byteText(int value)
{
    return QStringLiteral("0x%1").arg(value & 0xFF, 2, 16, QLatin1Char('0'));
}

// The slot of the key bit in "custom_key"; -1 for none.
int slotOf(int keyBit)
{
    // Only a single key bit matches: 0x04 gives slot 2, while 0 or two bits together, such as
    // 0x03, give -1.
    for (int i = 0; i < kKeyCount; ++i) {
        if (keyBit == 1 << i)
            return i;
    }
    return -1;
}

BaseSetting* currentSettings()
{
    DeviceContext* device = currentDevice.get();
    return device ? device->settings : nullptr;
}

// The stored positions; six zeros when the text is not an array of six.
QJsonArray storedPositions(const BaseSetting* settings)
{
    const QString text = settings ? settings->getValue(QStringLiteral("custom_key")).toString() : QString();
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    // The size test lets keyBoard and saveKeyArr index slots 0 to 5 without a check of their own.
    if (doc.isArray() && doc.array().size() == kKeyCount)
        return doc.array();
    return QJsonArray{0, 0, 0, 0, 0, 0};
}

// Null without a device and also when the listener is of another kind, so the commands then send
// nothing.
GameDevListener* currentGame()
{
    DeviceContext* device = currentDevice.get();
    return device ? qobject_cast<GameDevListener*>(device->listener) : nullptr;
}

} // namespace

const QStringList& Handle_Game::functionNames()
{
    // The order is part of the stored data: settings keep positions, not names, so a new function
    // belongs at the end. Entry n below six is the factory function of key n+1, for instance
    // "DPI切换" at 5 for key6.
    static const QStringList names = {
        QStringLiteral("左键"),     QStringLiteral("右键"),          QStringLiteral("中键"),
        QStringLiteral("后退"),     QStringLiteral("前进"),          QStringLiteral("DPI切换"),
        QStringLiteral("显示/恢复桌面"), QStringLiteral("复制"),     QStringLiteral("粘贴"),
        QStringLiteral("播放_暂停"), QStringLiteral("灯光切换"),
    };
    return names;
}

int Handle_Game::keyAdapt(const QString& name)
{
    QLOG_DEBUG() << "keyAdapt: " << name;
    // Compares with the first six functions only, so "key3" and "中键" both give 0x04 while "复制"
    // gives 0.
    for (int i = 0; i < kKeyCount; ++i) {
        if (name.compare(kKeyNames.at(i), Qt::CaseInsensitive) == 0 ||
            name.compare(functionNames().at(i), Qt::CaseInsensitive) == 0)
            return 1 << i;
    }
    return 0;
}

void Handle_Game::sendCustomKey(const char* builder, const char* kind, int keyBit, int low, int high)
{
    QLOG_DEBUG() << builder << kind << keyBit;
    QLOG_DEBUG() << " low " << byteText(low);
    QLOG_DEBUG() << " high " << byteText(high);
    if (GameDevListener* listener = currentGame())
        listener->setCustomKey(keyBit, low, high);
}

void Handle_Game::mouseCommand(int keyBit, int buttonBit)
{
    sendCustomKey("Handle_Game::mouseCommand", "mouse BtnIx ", keyBit, 0x10, buttonBit);
}

void Handle_Game::dpiCommand(int keyBit)
{
    sendCustomKey("Handle_Game::dpiCommand", "mouse BtnIx ", keyBit, 0xD0, 0x00);
}

void Handle_Game::standardCommand(int keyBit, int modifier, int keyCode)
{
    // The modifier must fit the low four bits or it would alter the 0x50: GUI with D sends 0x58,
    // 0x07, and Ctrl with C sends 0x51, 0x06.
    sendCustomKey("Handle_Game::standardCommand", "standard BtnIx ", keyBit, 0x50 | modifier, keyCode);
}

void Handle_Game::mediaCommand(int keyBit, int usage)
{
    // A usage above one byte spills into the low four bits of the first byte: 0xCD sends 0x90,
    // 0xCD, and 0x183 would send 0x91, 0x83.
    sendCustomKey("Handle_Game::mediaCommand", "media BtnIx ", keyBit, 0x90 | (usage / 256), usage % 256);
}

void Handle_Game::cancelCustomKey(int keyBit)
{
    QLOG_DEBUG() << "Handle_Game::cancelCustomKey"
                 << "cancel BtnIx " << keyBit;
    // The position in "custom_key" stays; keyBoard reads it only while the key's mask bit is set.
    if (GameDevListener* listener = currentGame())
        listener->cancelCustomKey(keyBit);
}

void Handle_Game::saveKeyArr(int keyBit, int position)
{
    BaseSetting* settings = currentSettings();
    if (!settings)
        return;
    // The array is stored as a whole, so the other five positions are read first and written back
    // unchanged.
    QJsonArray positions = storedPositions(settings);
    const int slot = slotOf(keyBit);
    if (slot >= 0)
        positions[slot] = position;
    const QString text = QString::fromUtf8(QJsonDocument(positions).toJson(QJsonDocument::Compact));
    QLOG_DEBUG() << "save keyArr" << text;
    settings->setValue(QStringLiteral("custom_key"), text);
}

void Handle_Game::putKeyValues(QJsonObject& object, const QString& name, const QStringList& keys,
                               const QVariantList& values)
{
    QJsonArray array;
    // The values set the length: surplus keys are dropped, and a missing key becomes an empty
    // text.
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values.at(i);
        QJsonValue value;
        if (v.type() == QVariant::Int || v.type() == QVariant::LongLong)
            value = v.toLongLong();
        else if (v.type() == QVariant::String)
            value = v.toString().startsWith(QLatin1Char('#')) ? v.toString().mid(1) : v.toString();
        array.append(QJsonObject{{QStringLiteral("key"), keys.value(i)}, {QStringLiteral("value"), value}});
    }
    object.insert(name, array);
}

CefResult Handle_Game::keyBoard()
{
    CefResult result(QStringLiteral("device/keyBoard"));
    GameDevListener* listener = GameRoutes::requireGame(result);
    if (!listener)
        return result;
    QJsonObject object;
    object.insert(QStringLiteral("keyList"), QJsonArray::fromStringList(functionNames()));
    const int mask = listener->config().customKeyMask;
    const QJsonArray positions = storedPositions(currentSettings());
    for (int n = 0; n < kKeyCount; ++n) {
        // A mask of 0x05 takes key1 and key3 from the stored positions and shows the factory
        // function for the other four.
        const bool custom = mask > 0 && (mask & (1 << n));
        const int position = custom ? positions.at(n).toInt() : n;
        // A stored position outside the list leaves that key out of the reply.
        if (position >= 0 && position < functionNames().size())
            object.insert(kKeyNames.at(n), functionNames().at(position));
    }
    return result.setSuccess(QStringLiteral("操作成功"), GameRoutes::compact(object));
}

CefResult Handle_Game::setKeyBoard(Params* params)
{
    CefResult result(QStringLiteral("device/setKeyBoard"));
    if (!GameRoutes::requireGame(result))
        return result;
    if (!params || params->isEmpty())
        return result.setError(1, QStringLiteral("请求没有参数"), QString());
    // A QMap is sorted by key, so one request sets one key: the entry that sorts first.
    const QString keyName = params->firstKey();
    const QString wanted = params->first().toString();
    // Without a key nothing has a slot to land in.
    const int keyBit = keyAdapt(keyName);
    if (keyBit == 0)
        return result.setError(1, QStringLiteral("请求参数错误"), QString());

    int position = 0;
    for (int i = 0; i < functionNames().size(); ++i) {
        // A part of the name is enough, so "dpi" finds 5. The first hit in list order wins, and
        // without a hit the position stays 0, the left button.
        if (functionNames().at(i).contains(wanted, Qt::CaseInsensitive)) {
            position = i;
            break;
        }
    }
    switch (position) {
    case Dpi:
        dpiCommand(keyBit);
        break;
    case ShowDesktop:
        standardCommand(keyBit, kModGui, kKeyD);
        break;
    case Copy:
        standardCommand(keyBit, kModCtrl, kKeyC);
        break;
    case Paste:
        standardCommand(keyBit, kModCtrl, kKeyV);
        break;
    case PlayPause:
        mediaCommand(keyBit, kUsagePlayPause);
        break;
    case LightSwitch:
        // No command is defined for it: nothing is sent or stored.
        return result.setSuccess(QStringLiteral("操作成功"), QString());
    default:
        // Positions 0 to 4 are plain buttons, whose bit is 1 shifted by the position: "中键" at 2
        // sends 0x10, 0x04.
        mouseCommand(keyBit, keyAdapt(functionNames().at(position)));
        break;
    }
    saveKeyArr(keyBit, position);
    return result.setSuccess(QStringLiteral("操作成功"), QString());
}
