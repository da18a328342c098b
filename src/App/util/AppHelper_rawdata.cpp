/*
 * Writes raw data dumps to disk, with at most one open file per kind in a map that a mutex guards.
 * A dump starts with openRawDataFile(), which swaps the new file into the map; writeRawData() then
 * finds it by kind, and returns -1 when none is open. Opening, writing and closing a single kind
 * do nothing while the setting is off, but closeRawDataFiles() ignores the setting, so it also
 * ends dumps begun before it was switched off.
 */
#include "util/AppHelper.h"

#include "QsLog.h"
#include "config/Configurations.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <mutex>

namespace {

bool rawFileSaveOn()
{
    return Configurations::instance().enableRawFileSave;
}

QString extensionOf(int kind)
{
    switch (kind) {
    case AppHelper::RawDataSbc:
        return QStringLiteral(".sbc");
    case AppHelper::RawDataPcm:
        return QStringLiteral(".pcm");
    default:
        return QString();
    }
}

// The caller's name becomes one plain file name: no folder separators, no drive
// colon, no control characters and no "..", so the dump stays inside the folder.
QString plainFileName(const QString& name)
{
    QString plain = name;
    for (QChar& c : plain) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20)
            c = QLatin1Char('_');
    }
    // Runs after the separators are replaced: "../x:1" is ".._x_1" by now and ends as "___x_1".
    plain.replace(QLatin1String(".."), QLatin1String("__"));
    // A lone dot would name the folder itself.
    if (plain == QLatin1String("."))
        plain = QStringLiteral("_");
    return plain;
}

// The file is closed at once, but the object is freed later by its thread's event loop, so a
// pointer obtained from rawDataFile() does not dangle immediately.
void release(QIODevice* file)
{
    file->close();
    file->deleteLater();
}

} // namespace

QString AppHelper::rawDataFileName(int kind, const QString& name)
{
    const QString base = name.isEmpty()
                             ? QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hhmmss"))
                             : plainFileName(name);
    return base + extensionOf(kind);
}

void AppHelper::openRawDataFile(int kind, const QString& name)
{
    if (!rawFileSaveOn())
        return;
    const QString folder = appDir() + QStringLiteral("/record/rawdata");
    QDir().mkpath(folder);
    const QString fileName = rawDataFileName(kind, name);
    // The extension has been appended, so a prefix test rather than equality tells whether the
    // name was altered.
    if (!name.isEmpty() && !fileName.startsWith(name)) {
        QLOG_DEBUG() << "raw file name" << name << "stored as" << fileName;
    }

    // Opened before the map is touched: if this fails, the previous file of the kind stays in use.
    auto* file = new QFile(folder + QLatin1Char('/') + fileName);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QLOG_WARN() << "Fail to create or open raw file for testing";
        delete file;
        return;
    }
    QIODevice* previous = nullptr;
    {
        // Only the swap needs the lock; a writer finds either the old file or the new one.
        std::lock_guard<std::mutex> lock(m_rawDataMutex);
        previous = m_rawDataFiles.take(kind);
        m_rawDataFiles.insert(kind, file);
    }
    // A file of the same kind still open is finished, not leaked.
    if (previous)
        release(previous);
}

QIODevice* AppHelper::rawDataFile(int kind) const
{
    std::lock_guard<std::mutex> lock(m_rawDataMutex);
    return m_rawDataFiles.value(kind, nullptr);
}

qint64 AppHelper::writeRawData(int kind, const QByteArray& bytes)
{
    if (!rawFileSaveOn())
        return -1;
    // Held through the write, so the file cannot be closed by another thread halfway.
    std::lock_guard<std::mutex> lock(m_rawDataMutex);
    QIODevice* file = m_rawDataFiles.value(kind, nullptr);
    if (!file)
        return -1;
    return file->write(bytes);
}

void AppHelper::closeRawDataFiles()
{
    std::lock_guard<std::mutex> lock(m_rawDataMutex);
    for (QIODevice* file : qAsConst(m_rawDataFiles))
        release(file);
    m_rawDataFiles.clear();
}

void AppHelper::closeRawDataFile(int kind)
{
    if (!rawFileSaveOn())
        return;
    std::lock_guard<std::mutex> lock(m_rawDataMutex);
    // take() yields null for a kind that is not open, so closing twice does no harm.
    if (QIODevice* file = m_rawDataFiles.take(kind))
        release(file);
}

bool AppHelper::hasRawDataFile(int kind) const
{
    std::lock_guard<std::mutex> lock(m_rawDataMutex);
    return m_rawDataFiles.contains(kind);
}
