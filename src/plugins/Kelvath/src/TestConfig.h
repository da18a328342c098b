#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

// One engine as the program describes it.
struct TestEngineSetting
{
    QString url;
    QString appId;
    QString appKey;
    QString appSecret;
    QString desc;
    int type = 0; // an IEngine::ASREngineType value
};

// One language offered with an engine.
struct TestLanguage
{
    QString appId; // of the engine it came with
    QString desc;
    QString param; // handed to the engine
};

// What the program handed the tester: the proxies and the engines with their
// languages. One for the plug-in, created on first use; read by each test step
// and each dialog when it opens. Main thread only.
class TestConfig : public QObject
{
    Q_OBJECT

public:
    static TestConfig* instance();

    // The proxies in test order; an empty entry is the direct connection.
    QStringList proxies() const { return proxyList; }
    // "proxy;proxy;...", empty parts kept: an empty text is one direct entry.
    void setProxyList(const QString& text);
    // A JSON array of {"url", "appId", "appKey", "appSecret", "desc", "type",
    // "lang": [{"desc", "param"}]}. Replaces the engines and languages held; a
    // text that is no JSON array counts as an empty one.
    void setEngineConfig(const QString& json);
    // The first engine, or an empty one (type 0) without any.
    TestEngineSetting firstEngine() const;
    // The first engine with exactly that appId, or an empty one.
    TestEngineSetting engineByAppId(const QString& appId) const;

    QStringList proxyList;
    QVector<TestEngineSetting> engines;
    QVector<TestLanguage> languages;

private:
    TestConfig() = default;
};
