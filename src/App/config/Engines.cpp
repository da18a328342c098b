/*
 * Keeps the registry of cloud engines: it deciphers the engine file, builds one configuration per
 * record and answers lookups by setting text. The constructor runs load, which takes the key first
 * and then fills engineMap from the file, or through addBuiltinEngines when the file cannot be
 * opened or holds no "datas". Both routes end in addEngine and insert, so the map key is built in
 * one place and a replaced entry is deleted. getEngine reads the map and may add a transfer entry
 * of its own. The free functions convert between enumerator names and numbers for the keys, the
 * file and the log texts.
 */
#include "config/Engines.h"

#include "QsLog.h"
#include "config/Configurations.h"
#include "util/AppHelper.h"
#include "util/ErrorReport.h"
#include "util/crypto/QAESEncryption.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QStringList>

namespace {

QMetaEnum categoryEnum()
{
    return QMetaEnum::fromType<Engines::EngineCatetory>();
}

QMetaEnum typeEnum()
{
    return QMetaEnum::fromType<Engines::EngineType>();
}

// Compares against each enumerator in turn. A character outside Latin-1 cannot match, because the
// enumerator names are plain ASCII. Neither enum uses -1 as a value, so -1 can only mean that the
// name was not found.
int valueOf(const QMetaEnum& meta, const QString& name)
{
    // keyToValue() also takes "Engines::XF_ASR" and scoped forms; only the bare
    // enumerator name counts here.
    const QByteArray latin = name.toLatin1();
    for (int i = 0; i < meta.keyCount(); ++i) {
        if (latin == meta.key(i))
            return meta.value(i);
    }
    return -1;
}

QString nameOf(const QMetaEnum& meta, int value)
{
    // valueToKey gives null for a number without an enumerator, such as the -1 that valueOf
    // returns, hence the test before the conversion.
    const char* key = meta.valueToKey(value);
    return key ? QString::fromLatin1(key) : QString();
}

// A deployment setting as text: an unquoted value with commas reads back as a list.
QString setting(const char* key)
{
    const QVariant value = Configurations::instance().value(QLatin1String(key));
    if (value.type() == QVariant::StringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

// scheme://host + path, or empty while the host is not configured.
QString serviceUrl(const char* scheme, const char* hostKey, const char* path)
{
    const QString host = setting(hostKey);
    if (host.isEmpty())
        return QString();
    return QString::fromLatin1(scheme) + QStringLiteral("://") + host + QString::fromLatin1(path);
}

// Builds the map key, for example "a1" with type 1 gives "a1,XF_ASR". The two-argument form of arg
// replaces both places in one pass, so a "%2" inside the id would stay as it is. The text must
// match what engine settings store, since getEngine looks the whole setting up directly.
QString engineKey(const QString& appId, int type)
{
    return QStringLiteral("%1,%2").arg(appId, engineTypeName(type));
}

} // namespace

int engineCategoryFromName(const QString& name)
{
    return valueOf(categoryEnum(), name);
}

int engineTypeFromName(const QString& name)
{
    return valueOf(typeEnum(), name);
}

QString engineCategoryName(int value)
{
    return nameOf(categoryEnum(), value);
}

QString engineTypeName(int value)
{
    return nameOf(typeEnum(), value);
}

// Undoes the storage form from the outside in: base64 first, then the cipher, then the padding,
// and only then UTF-8. An empty result can therefore mean either an empty input or a failed
// decipher, and callers cannot tell the two apart.
QString decryptEngineField(const QString& text, const QByteArray& key)
{
    if (text.isEmpty())
        return QString();
    const QByteArray cipher = QByteArray::fromBase64(text.toUtf8());
    const QAESEncryption aes(QAESEncryption::AES_192, QAESEncryption::ECB, QAESEncryption::PKCS7);
    QByteArray plain;
    // A wrong key or a text that was never enciphered ends in no valid padding.
    if (!aes.removePadding(aes.decode(cipher, key), &plain))
        return QString();
    return QString::fromUtf8(plain);
}

// Reads the key from the settings at each call and does not touch the registry object, so it works
// without an instance. Engines itself passes m_key, the key held since load.
QString decryptEngineField(const QString& text)
{
    return decryptEngineField(text, Engines::registryKey());
}

// Index 0 is the first URL. With two URLs, 0 and 1 are valid, while 2 or -1 reports an error and
// gives an empty text, so a caller must be ready for an empty address.
QString EngineConfig::getUrl(int index) const
{
    if (index >= 0 && index < urls.size())
        return urls.at(index);
    REPORT_ERROR() << "EngineConfig::getUrl - Invalid url!";
    return QString();
}

QString EngineConfig::toString() const
{
    if (isTransfer())
        return QStringLiteral("engine - {transfer , type: %2}")
            .replace(QLatin1String("%2"), engineTypeName(type));
    return QStringLiteral("engine - {appId: %1, desc: %2}").arg(appId, desc);
}

// The first call constructs the registry and so reads the engine file; later calls return the same
// object.
Engines* Engines::instance()
{
    static Engines engines;
    return &engines;
}

Engines::Engines() : QObject(nullptr)
{
    load();
}

Engines::~Engines()
{
    // Transfer entries sit in the same map as the plain ones, and the virtual destructor of
    // EngineConfig lets one call delete both kinds.
    qDeleteAll(engineMap);
}

QString Engines::engineFilePath()
{
    return AppHelper::appDir() + QStringLiteral("/config/engines.json");
}

QByteArray Engines::registryKey()
{
    return setting("/Engine/Key").toUtf8();
}

// Fills the map from the file or, when the file does not open or does not decipher to an object
// with "datas", from the built-in table. The two sources are not merged: once "datas" is found,
// the built-in engines are left out even if the list is empty.
void Engines::load()
{
    // Must come before everything else, because the file, its credential fields and the secrets of
    // addBuiltinEngines are all deciphered with m_key.
    m_key = registryKey();
    // A key of the wrong length is only logged here and loading goes on, so the built-in table can
    // still supply ids and hosts.
    if (m_key.size() != QAESEncryption::keyLength(QAESEncryption::AES_192)) {
        QLOG_WARN()
            << "engine registry key is not configured (24 characters); the engine file cannot be read";
    }

    const QString path = engineFilePath();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        REPORT_ERROR() << "Failed to open engines JSON file:" << file.errorString();
        addBuiltinEngines();
        return;
    }
    const QString text = QString::fromUtf8(file.readAll());
    file.close();

    // Parsed here rather than through JsonHelper: a file that does not decipher
    // is reported once, below, not also as malformed JSON.
    const QJsonDocument doc = QJsonDocument::fromJson(decryptEngineField(text, m_key).toUtf8());
    // A failed decipher gives an empty text, which parses to a null document, so a wrong key and
    // malformed JSON both end in this branch.
    if (!doc.isObject() || !doc.object().contains(QStringLiteral("datas"))) {
        REPORT_ERROR() << path << " file is not valid.";
        addBuiltinEngines();
        return;
    }

    const QJsonArray datas = doc.object().value(QStringLiteral("datas")).toArray();
    for (const QJsonValue& element : datas) {
        // An element that is not an object is passed over, and the records after it are still
        // read.
        if (!element.isObject())
            continue;
        const QJsonObject o = element.toObject();
        EngineConfig* config =
            addEngine(o.value(QStringLiteral("desc")).toString(), o.value(QStringLiteral("appId")).toString(),
                      decryptEngineField(o.value(QStringLiteral("appKey")).toString(), m_key),
                      decryptEngineField(o.value(QStringLiteral("appSecret")).toString(), m_key),
                      static_cast<EngineType>(engineTypeFromName(o.value(QStringLiteral("type")).toString())),
                      static_cast<EngineCatetory>(
                          engineCategoryFromName(o.value(QStringLiteral("category")).toString())));
        for (const QJsonValue& url : o.value(QStringLiteral("url")).toArray())
            config->urls.append(url.toString());
    }
}

// Takes over ownership of config. The old pointer is fetched before the map overwrites it, since
// it could not be deleted afterwards. Inserting the same object again under its key must not
// delete it, hence the comparison.
void Engines::insert(const QString& key, EngineConfig* config)
{
    EngineConfig* old = engineMap.value(key, nullptr);
    engineMap.insert(key, config);
    if (old && old != config)
        delete old;
}

// In this form the third text is the URL, while in the shorter form it is appKey. Both accept a
// row of plain texts, so the number of arguments alone decides which one runs.
EngineConfig* Engines::addEngine(const QString& desc, const QString& appId, const QString& url,
                                 const QString& appKey, const QString& appSecret, EngineType type,
                                 EngineCatetory category)
{
    // The configuration is already in the map here; adding the URL through the returned pointer
    // changes that same object.
    EngineConfig* config = addEngine(desc, appId, appKey, appSecret, type, category);
    if (!url.isEmpty())
        config->urls.append(url);
    return config;
}

EngineConfig* Engines::addEngine(const QString& desc, const QString& appId, const QString& appKey,
                                 const QString& appSecret, EngineType type, EngineCatetory category)
{
    auto* config = new EngineConfig;
    config->desc = desc;
    config->appId = appId;
    config->appKey = appKey;
    config->appSecret = appSecret;
    config->type = type;
    config->category = category;
    // The key is made from the id and type just stored, so a second engine with the same pair
    // replaces the first, whatever its category.
    insert(engineKey(appId, type), config);
    return config;
}

void Engines::addBuiltinEngines()
{
    // Ids and hosts are plain deployment settings; credentials are stored there
    // enciphered like the engine file's fields.
    auto secret = [this](const char* key) { return decryptEngineField(setting(key), m_key); };
    const QString idB = setting("/Engine/XfAppIdB");
    const QString keyB = secret("/Engine/XfApiKeyB");
    const QString secretB = secret("/Engine/XfApiSecretB");
    const QString idC = setting("/Engine/XfAppIdC");
    const QString iatUrl = serviceUrl("wss", "/Engine/IatHost", "/v2/iat");
    const QString iatMinorUrl = serviceUrl("wss", "/Engine/IatMinorHost", "/v2/iat");
    // Both Google engines share this placeholder id; their types keep the keys apart, as
    // "default,GOOGLE_ASR" and "default,GOOGLE_TRANS".
    const QString google = QStringLiteral("default");

    addEngine(QStringLiteral("百度翻译"), setting("/Engine/BaiduTransAppId"),
              serviceUrl("http", "/Engine/BaiduTransHost", "/api/trans/vip/translate"),
              secret("/Engine/BaiduTransSalt"), secret("/Engine/BaiduTransSecret"), BAIDU_TRANS, TRANS);
    addEngine(QStringLiteral("百度OCR"), setting("/Engine/BaiduOcrAppId"), secret("/Engine/BaiduOcrApiKey"),
              secret("/Engine/BaiduOcrSecretKey"), BAIDU_OCR, OCR);
    addEngine(QStringLiteral("讯飞 AIUI V1"), setting("/Engine/AiuiV1AppId"),
              serviceUrl("wss", "/Engine/AiuiV1Host", "/v1/aiui"), secret("/Engine/AiuiV1ApiKey"), QString(),
              AIUI, ASR);
    // The second URL serves the minority languages; rows pick it by index, so
    // both entries stay in place even while a host is not configured.
    EngineConfig* iatB = addEngine(QStringLiteral("讯飞 WebApi Bovrel"), idB, keyB, secretB, XF_ASR, ASR);
    // Fill this entry before adding the next one. If both ids are equal, for example both unset,
    // they share the key ",XF_ASR", and insert then deletes this configuration.
    iatB->urls << iatUrl << iatMinorUrl;
    EngineConfig* iatC = addEngine(QStringLiteral("讯飞 WebApi Bovrel(无繁体)"), idC,
                                   secret("/Engine/XfApiKeyC"), secret("/Engine/XfApiSecretC"), XF_ASR, ASR);
    iatC->urls << iatUrl << iatMinorUrl;
    addEngine(QStringLiteral("Bovrel AIUI"), idC, serviceUrl("http", "/Engine/AiuiV2Host", "/v2/aiui"),
              secret("/Engine/AiuiV2ApiKey"), QString(), AIUI, ASR);
    addEngine(QStringLiteral("Bovrel 讯飞机器翻译"), idB,
              serviceUrl("https", "/Engine/XfTransHost", "/v1/its"), keyB, secretB, XF_TRANS, TRANS);
    // Six arguments select the form without a URL, so appKey stays empty and the credential goes
    // into appSecret.
    addEngine(QStringLiteral("Google语音识别"), google, QString(), secret("/Engine/GoogleAsrCredential"),
              GOOGLE_ASR, ASR);
    addEngine(QStringLiteral("谷歌翻译"), google,
              serviceUrl("https", "/Engine/GoogleTransHost", "/translate_a/single"), QString(), QString(),
              GOOGLE_TRANS, TRANS);
}

// Looks up the whole setting text first. For "a1,XF_ASR,transfer" the first call finds nothing,
// copies the data of "a1,XF_ASR" into a transfer entry and stores it under the full text, so the
// next call gets the same object. A setting with fewer than two parts finds nothing and gives
// null.
EngineConfig* Engines::getEngine(EngineCatetory category, const QString& engineSetting)
{
    if (engineSetting.isEmpty())
        return nullptr;

    const QStringList parts = engineSetting.split(QLatin1Char(','), Qt::KeepEmptyParts);
    EngineConfig* config = nullptr;
    if (parts.size() >= 2) {
        const int type = engineTypeFromName(parts.at(1));
        config = engineMap.value(engineSetting, nullptr);
        if (!config && parts.size() >= 3 &&
            parts.at(2).compare(QLatin1String("transfer"), Qt::CaseInsensitive) == 0) {
            auto* transfer = new TranferEngineConfig;
            transfer->appId = parts.at(0);
            transfer->type = static_cast<EngineType>(type);
            transfer->category = category;
            // The base data is copied once, when the transfer entry is made; a later change to the
            // base engine does not reach it.
            if (const EngineConfig* base =
                    engineMap.value(QStringLiteral("%1,%2").arg(parts.at(0), parts.at(1)), nullptr)) {
                transfer->urls = base->urls;
                transfer->appKey = base->appKey;
                transfer->appSecret = base->appSecret;
                transfer->desc = base->desc;
            }
            // Stored under the full setting and not under engineKey, which would replace the base
            // engine. The map compares keys exactly, so "Transfer" and "transfer" become separate
            // entries.
            insert(engineSetting, transfer);
            config = transfer;
        }
    }
    if (!config) {
        QLOG_WARN() << "Failed to get engine: category - " << engineCategoryName(category)
                    << ", engineSetting " << engineSetting;
        return nullptr;
    }
    // A category that differs is only logged; the caller still gets the configuration.
    if (config->category != category) {
        QLOG_WARN() << "Expected engine category is " << engineCategoryName(category)
                    << ", but get category is " << engineCategoryName(config->category);
    }
    return config;
}

QString Engines::toString() const
{
    QString text;
    for (const EngineConfig* config : engineMap)
        text += config->toString() + QLatin1Char('\n');
    return text;
}
