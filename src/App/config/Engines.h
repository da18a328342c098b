#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVector>

struct EngineConfig;

// Every cloud engine the program can use, keyed by "<appId>,<type name>".
// Built on first use from <appDir>/config/engines.json (enciphered as a whole,
// credentials enciphered again inside), else from the built-in table whose
// ids, credentials and hosts come from the deployment settings. The registry
// owns its configurations; the pointers it hands out live until exit.
//
// Main thread only; no lock.
class Engines : public QObject
{
    Q_OBJECT

public:
    // The spelling is the enum's name throughout the program.
    enum EngineCatetory : int { ASR = 0, TRANS = 1, OCR = 2, TTS = 3, CATEGORY_UNKNOWN = 4 };
    Q_ENUM(EngineCatetory)

    enum EngineType : int {
        AIUI = 0,
        XF_ASR = 1,
        GOOGLE_ASR = 2,
        XF_TRANS = 3,
        BAIDU_TRANS = 4,
        BAIDU_OCR = 5,
        GOOGLE_TTS = 6,
        GOOGLE_TRANS = 7,
        ENGINE_UNKNOWN = 8
    };
    Q_ENUM(EngineType)

    static Engines* instance();

    // Reads the engine file of the current application folder. One registry
    // serves the program through instance(); tests build their own.
    Engines();
    ~Engines() override;

    // The configuration named by an engine setting ("<appId>,<type>" with an
    // optional ",transfer"), or null. A transfer setting seen for the first time
    // adds a transfer configuration over its base engine.
    EngineConfig* getEngine(EngineCatetory category, const QString& engineSetting);
    QMap<QString, EngineConfig*> engines() const { return engineMap; }
    QString toString() const;

    // Insert under the new configuration's key (replacing an entry of the same
    // key) and return it; the first form adds the URL when it is not empty.
    EngineConfig* addEngine(const QString& desc, const QString& appId, const QString& url,
                            const QString& appKey, const QString& appSecret, EngineType type,
                            EngineCatetory category);
    EngineConfig* addEngine(const QString& desc, const QString& appId, const QString& appKey,
                            const QString& appSecret, EngineType type, EngineCatetory category);
    void addBuiltinEngines();

    // <appDir>/config/engines.json
    static QString engineFilePath();
    // The 24-character registry key of the deployment settings ("/Engine/Key"
    // in quillet.ini); empty when it is not configured. The same group holds the
    // built-in table's ids and hosts and, enciphered under this key, its
    // credentials (see addBuiltinEngines).
    static QByteArray registryKey();

    QMap<QString, EngineConfig*> engineMap;

private:
    void load();
    void insert(const QString& key, EngineConfig* config);

    QByteArray m_key;
};

// A configured engine: addresses, account and credentials.
struct EngineConfig
{
    // Transfer configurations are deleted through this type.
    virtual ~EngineConfig() = default;

    QVector<QString> urls;
    QString appId;
    QString appKey;
    QString appSecret;
    QString desc;
    Engines::EngineCatetory category = Engines::CATEGORY_UNKNOWN;
    Engines::EngineType type = Engines::ENGINE_UNKNOWN;

    // The same engine reached through the relay service.
    virtual bool isTransfer() const { return false; }
    // urls[index], or an empty text after an error report.
    QString getUrl(int index) const;
    // Debug text; never shows the credentials.
    QString toString() const;
};

// The same engine reached through the relay service that speaks its protocol
// (the spelling is the type's name).
struct TranferEngineConfig : EngineConfig
{
    bool isTransfer() const override { return true; }
};

// Enumerator names of the two enums: exact (case-sensitive) names give the
// value, anything else -1; a value without an enumerator gives an empty text.
int engineCategoryFromName(const QString& name);
int engineTypeFromName(const QString& name);
QString engineCategoryName(int value);
QString engineTypeName(int value);

// Deciphers one stored text: base64 of AES-192-ECB with PKCS#7 padding under
// the registry key. An empty text, a text that is not enciphered under the key
// or whose padding is not valid gives an empty text.
QString decryptEngineField(const QString& text);
QString decryptEngineField(const QString& text, const QByteArray& key);
