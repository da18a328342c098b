// A device settings file as start-up reads it from <appDir>/config/setting,
// saved under its key's file name and read again at the next start.
#include "FuzzSupport.h"

#include "config/setting/BaseSetting.h"
#include "config/setting/DeviceConfigHelper.h"

#include <QDir>

#include <algorithm>

FUZZ_INIT()

namespace {

void clearFolder()
{
    QDir dir(DeviceConfigHelper::settingDir());
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
        dir.remove(name);
}

QList<QByteArray> texts(const QMap<QString, BaseSetting*>& records)
{
    QList<QByteArray> out;
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        // A record without a key names no file.
        if (!it.key().isEmpty())
            out << it.value()->toJson(true);
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DeviceConfigHelper* store = DeviceConfigHelper::instance();
    clearFolder();
    Fuzz::writeAppFile(QStringLiteral("/config/setting/device.json"), Fuzz::bytes(data, size));
    store->loadSettings();

    const QList<QByteArray> loaded = texts(store->allRecords());
    Fuzz::removeAppFile(QStringLiteral("/config/setting/device.json"));
    store->saveAll();

    store->resetForTesting();
    store->loadSettings();
    FUZZ_CHECK(texts(store->allRecords()) == loaded);
    // The store keeps its records to the end of the process; each run starts empty.
    store->resetForTesting();
    return 0;
}
