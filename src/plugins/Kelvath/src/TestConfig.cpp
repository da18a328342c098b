/*
 * Stores the proxies and engines the program hands over and answers the lookups of the speed test
 * and the dialog. Both setters replace what was held. Languages sit in one flat list that refers
 * to its engine by appId, not by position.
 */
#include "TestConfig.h"

#include "QsLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

TestConfig* TestConfig::instance()
{
    // Built on the first call and never deleted, so the pointer stays valid until the process
    // ends.
    static TestConfig* const config = new TestConfig;
    return config;
}

void TestConfig::setProxyList(const QString& text)
{
    // "a;;b" gives three tests: a, direct, b. A trailing semicolon adds a direct one at the end.
    proxyList = text.split(QLatin1Char(';'), Qt::KeepEmptyParts);
}

void TestConfig::setEngineConfig(const QString& json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    // Each call describes the engines as they are now: settings changed in the
    // program reach the next test, and a second opening adds nothing twice. A
    // text that is no JSON array describes none.
    if (!document.isArray())
        QLOG_DEBUG() << "engine settings are not a JSON array; no engines to test";
    engines.clear();
    languages.clear();
    const QJsonArray elements = document.array();
    for (const QJsonValue& value : elements) {
        // An element that is no object reads as an empty one and still adds an engine, with empty
        // texts and type 0, which is AIUI.
        const QJsonObject element = value.toObject();
        TestEngineSetting engine;
        engine.url = element.value(QStringLiteral("url")).toString();
        engine.appId = element.value(QStringLiteral("appId")).toString();
        engine.appKey = element.value(QStringLiteral("appKey")).toString();
        engine.appSecret = element.value(QStringLiteral("appSecret")).toString();
        engine.desc = element.value(QStringLiteral("desc")).toString();
        engine.type = element.value(QStringLiteral("type")).toInt();
        engines.append(engine);
        const QJsonArray offered = element.value(QStringLiteral("lang")).toArray();
        for (const QJsonValue& entry : offered) {
            const QJsonObject language = entry.toObject();
            languages.append({engine.appId, language.value(QStringLiteral("desc")).toString(),
                              language.value(QStringLiteral("param")).toString()});
        }
    }
}

TestEngineSetting TestConfig::firstEngine() const
{
    // value() returns a default-built setting when the list is empty, where at(0) would be out of
    // range.
    return engines.value(0);
}

TestEngineSetting TestConfig::engineByAppId(const QString& appId) const
{
    for (const TestEngineSetting& engine : engines) {
        if (engine.appId == appId)
            return engine;
    }
    return TestEngineSetting();
}
