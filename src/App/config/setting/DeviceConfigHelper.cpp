#include "config/setting/DeviceConfigHelper.h"

#include "QsLog.h"
#include "config/setting/BaseSetting.h"
#include "config/setting/MouseSetting.h"
#include "config/setting/PointerSetting.h"
#include "device/IDeviceLogic.h"
#include "util/AppHelper.h"
#include "util/ErrorReport.h"
#include "util/SafeFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <vector>

namespace {

QJsonObject readObject(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

void startFrom(BaseSetting* record, const BaseSetting& values)
{
    record->deviceName = values.deviceName;
    record->mKey_functions = values.mKey_functions;
    record->mKey_functionIndex = values.mKey_functionIndex;
}

// The record class a file names. A mouse or pointer record starts from the
// generic values of the three M-key fields, a pod-mouse record from the
// pointer's (its M-key function is -1 either way), so a file without them
// reads as it always has.
BaseSetting* recordFor(const QString& deviceName)
{
    BaseSetting* record = nullptr;
    if (deviceName == QLatin1String("mouse")) {
        record = new MouseSetting();
        startFrom(record, BaseSetting());
    } else if (deviceName == QLatin1String("pointer")) {
        record = new PointerSetting();
        startFrom(record, BaseSetting());
    } else if (deviceName == QLatin1String("podmouse")) {
        record = new PodMouseSetting();
        startFrom(record, PointerSetting());
    }
    return record;
}

bool needsEscape(QChar c)
{
    const ushort u = c.unicode();
    if (u < 0x20 || u == 0x7F)
        return true;
    switch (u) {
    case '%':
    case '/':
    case '\\':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
        return true;
    default:
        return false;
    }
}

// Half of a surrogate pair without its other half: no UTF-8 spelling, so a
// file name would get "?" in its place. Escaped as "%D800".."%DFFF", which no
// other escape (two digits, at most "%7F") can spell.
bool isUnpairedSurrogate(const QString& text, int i)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate())
        return i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate();
    if (c.isLowSurrogate())
        return i == 0 || !text.at(i - 1).isHighSurrogate();
    return false;
}

// UTF-8 length of one UTF-16 code point starting at text[i]; *units is set to
// the number of QChars it takes.
int utf8Length(const QString& text, int i, int* units)
{
    const QChar c = text.at(i);
    *units = 1;
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        *units = 2;
        return 4;
    }
    const ushort u = c.unicode();
    return u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
}

// A file name holds at most 255 bytes. Names up to this many bytes (before
// ".json") are used as they are; a longer one keeps a prefix of whole
// characters and gets the hash of the whole key, which makes it longer than
// this, so it can never equal the name of a shorter key.
constexpr int kMaxPlainNameBytes = 200;

QString boundedName(const QString& name, const QString& key)
{
    QString prefix;
    int bytes = 0;
    for (int i = 0; i < name.size();) {
        int units = 0;
        const int length = utf8Length(name, i, &units);
        if (bytes + length > kMaxPlainNameBytes) {
            const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex();
            return prefix + QLatin1Char('~') + QString::fromLatin1(hash);
        }
        bytes += length;
        prefix += name.mid(i, units);
        i += units;
    }
    return name;
}

bool isSettingFileName(const QString& name)
{
    return name.endsWith(QLatin1String(".json"));
}

} // namespace

DeviceConfigHelper* DeviceConfigHelper::instance()
{
    static DeviceConfigHelper helper;
    return &helper;
}

// Records outlive the store's map: whoever holds one keeps using it until exit.
DeviceConfigHelper::~DeviceConfigHelper() = default;

QString DeviceConfigHelper::settingDir()
{
    return AppHelper::appDir() + QStringLiteral("/config/setting/");
}

QString DeviceConfigHelper::settingFileName(const QString& key)
{
    QString name;
    name.reserve(key.size() + 5);
    for (int i = 0; i < key.size(); ++i) {
        const QChar c = key.at(i);
        // A leading dot would hide the file from the next start's listing.
        if (needsEscape(c) || (i == 0 && c == QLatin1Char('.')) || isUnpairedSurrogate(key, i))
            name += QLatin1Char('%') +
                    QString::number(c.unicode(), 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else
            name += c;
    }
    return boundedName(name, key) + QStringLiteral(".json");
}

QString DeviceConfigHelper::settingFilePath(const QString& key)
{
    return settingDir() + settingFileName(key);
}

void DeviceConfigHelper::loadSettings()
{
    // A save cut short before its rename leaves "<key>.json.XXXXXX", which would
    // sort after the file it was to replace and win over it with older values.
    SafeFile::removeLeftovers(settingDir(), isSettingFileName);
    const QFileInfoList files = QDir(settingDir()).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& info : files) {
        const QJsonObject object = readObject(info.filePath());
        const BaseSetting probe(object);
        BaseSetting* record = recordFor(probe.deviceName);
        if (!record) {
            QLOG_WARN() << "setting创建失败: 可能是没有找到对应的设备类型: " << probe.deviceName;
            continue;
        }
        record->fromJson(object);
        std::lock_guard<std::mutex> lock(m_tableMutex);
        BaseSetting* held = records.value(record->key);
        if (held && m_listening.contains(held)) {
            // A device met before the files were read holds this record and
            // saves through it: it takes the file's values and stays the one.
            held->fromJson(object);
            delete record;
            continue;
        }
        // A record nobody was handed yet (an earlier file of the same key):
        // the later file wins.
        delete held;
        records.insert(record->key, record);
    }
}

void DeviceConfigHelper::attachListener(BaseSetting* record)
{
    if (m_listening.contains(record))
        return;
    m_listening.insert(record);
    record->addListener(
        [this, record](const QString& field, const QVariant& oldValue, const QVariant& newValue) {
            onSettingChanged(record, field, oldValue, newValue);
        });
}

BaseSetting* DeviceConfigHelper::initDeviceSetting(const QString& key, IDeviceLogic* logic)
{
    std::unique_lock<std::mutex> lock(m_tableMutex);
    BaseSetting* record = records.value(key);
    if (!record && logic) {
        // Made under the lock, so two threads meeting a new device at once
        // share one record.
        record = logic->createSetting();
        if (record) {
            record->key = key;
            records.insert(key, record);
        }
    }
    if (!record) {
        lock.unlock();
        REPORT_ERROR() << "initDeviceSetting  - 没有setting，且没有setting的创建逻辑!";
        return nullptr;
    }
    attachListener(record);
    return record;
}

void DeviceConfigHelper::onSettingChanged(BaseSetting* record, const QString& field, const QVariant& oldValue,
                                          const QVariant& newValue)
{
    QLOG_DEBUG() << "Save Setting Change: " << field << newValue.toString();
    saveSetting(record);
}

void DeviceConfigHelper::saveSetting(BaseSetting* record)
{
    if (!record)
        return;
    if (record->key.isEmpty()) {
        // Its file would be the hidden ".json", which no start reads again.
        QLOG_WARN() << "Save Setting refused: the record has no key" << record->deviceName;
        return;
    }
    std::lock_guard<std::mutex> lock(m_writeMutex);
    // Written beside the file and renamed over it, so a crash or a full disk
    // leaves the previous file whole.
    AppHelper::writeFile(settingFilePath(record->key), record->toJson(true));
}

void DeviceConfigHelper::saveAll()
{
    std::vector<BaseSetting*> all;
    {
        std::lock_guard<std::mutex> lock(m_tableMutex);
        for (BaseSetting* record : qAsConst(records))
            all.push_back(record);
    }
    for (BaseSetting* record : all)
        saveSetting(record);
}

QMap<QString, BaseSetting*> DeviceConfigHelper::allRecords() const
{
    std::lock_guard<std::mutex> lock(m_tableMutex);
    return records;
}

void DeviceConfigHelper::resetForTesting()
{
    std::lock_guard<std::mutex> lock(m_tableMutex);
    QSet<BaseSetting*> owned;
    for (BaseSetting* record : qAsConst(records))
        owned.insert(record);
    for (BaseSetting* record : qAsConst(m_listening))
        owned.insert(record);
    qDeleteAll(owned);
    records.clear();
    m_listening.clear();
}
