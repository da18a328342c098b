#include "LangHelper.h"

#include "CommJsonHelper.h"
#include "QsLog.h"

#include <QFile>
#include <QJsonDocument>

#include <mutex>
#include <shared_mutex>

QJsonObject LangHelper::s_langObject;

namespace {

// Lookups come from any thread while a fresh language pack may be loaded.
std::shared_mutex& tableLock()
{
    static std::shared_mutex lock;
    return lock;
}

} // namespace

bool LangHelper::isPlainName(const QString& name, int maxLength)
{
    if (name.isEmpty() || name.size() > maxLength)
        return false;
    for (const QChar c : name) {
        const ushort u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                        u == '_' || u == '-';
        if (!ok)
            return false;
    }
    return true;
}

bool LangHelper::isValidLangCode(const QString& lang)
{
    return isPlainName(lang, 16);
}

void LangHelper::loadLangJson(const QString& folder, const QString& lang)
{
    // The code is joined into a path: anything but a plain code could leave the folder.
    const QString code = isValidLangCode(lang) ? lang : QStringLiteral("en");
    QString fileName = folder + code + QStringLiteral(".json");
    if (!QFile::exists(fileName)) {
        // The program's texts are written in Chinese: without a Chinese pack the
        // defaults are the Chinese texts, not the English pack's.
        if (code == QLatin1String("zh")) {
            std::unique_lock<std::shared_mutex> lock(tableLock());
            s_langObject = QJsonObject();
            return;
        }
        fileName = folder + QStringLiteral("en.json");
    }

    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QLOG_WARN() << "open language file " << fileName << " failed!";
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();

    const QJsonDocument doc = QuilletComm::JsonHelper::Get()->Parse(QString::fromUtf8(bytes));
    const QJsonObject table = doc.object();
    std::unique_lock<std::shared_mutex> lock(tableLock());
    s_langObject = table;
}

QString LangHelper::getUIString(const QString& key, const QString& defaultText)
{
    std::shared_lock<std::shared_mutex> lock(tableLock());
    const auto it = s_langObject.constFind(key);
    if (it == s_langObject.constEnd())
        return defaultText;
    return it.value().toString();
}
