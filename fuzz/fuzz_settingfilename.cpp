// The file name of a device's settings, made from the key the device gives
// (HID product and maker strings as wide characters, a BLE name anyone nearby
// can pick). The input is two keys in UTF-32, split at the first zero word.
#include "FuzzSupport.h"

#include "config/setting/DeviceConfigHelper.h"

#include <QFile>
#include <QVector>

#include <cstring>

FUZZ_INIT()

namespace {

QString keyOf(const uint8_t* data, size_t words)
{
    QVector<uint> units(static_cast<int>(words));
    for (size_t i = 0; i < words; ++i)
        std::memcpy(&units[static_cast<int>(i)], data + 4 * i, 4);
    return QString::fromUcs4(units.constData(), units.size());
}

// The name as it reaches the file system.
QByteArray onDisk(const QString& key)
{
    const QString name = DeviceConfigHelper::settingFileName(key);
    const QByteArray native = QFile::encodeName(name);
    FUZZ_CHECK(name.endsWith(QLatin1String(".json")));
    FUZZ_CHECK(!native.contains('/') && !native.contains('\0'));
    FUZZ_CHECK(!native.startsWith('.'));
    FUZZ_CHECK(native.size() <= 255);
    return native;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const size_t words = size / 4;
    size_t zero = 0;
    while (zero < words && std::memcmp(data + 4 * zero, "\0\0\0\0", 4) != 0)
        ++zero;
    const QString first = keyOf(data, zero);
    const QString second = zero < words ? keyOf(data + 4 * (zero + 1), words - zero - 1) : QString();

    // A record without a key is never saved.
    if (first.isEmpty() || second.isEmpty())
        return 0;
    const QByteArray a = onDisk(first);
    const QByteArray b = onDisk(second);
    // Two devices never share a file.
    if (first != second)
        FUZZ_CHECK(a != b);
    return 0;
}
