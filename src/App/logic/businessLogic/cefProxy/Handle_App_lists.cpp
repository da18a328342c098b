// The list routes of Handle_App: the route list, the languages of the
// edition, the search engines, the proxy lines and the service QR code.
#include "QsLog.h"
#include "LangHelper.h"
#include "config/Configurations.h"
#include "config/RunEnv.h"
#include "config/setting/BaseSetting.h"
#include "config/language/Languages.h"
#include "device/DeviceContext.h"
#include "device/Product.h"
#include "logic/businessLogic/cefProxy/AppRoutes.h"
#include "logic/businessLogic/cefProxy/DeviceRoutes.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "util/SpeedTestHelper.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace AppRoutes {

namespace {

// Used both when the device's target language is unknown and when the speech language has no
// translation counterpart.
const char* const kUnsupportedSource = "翻译语言不支持,设置会导致翻译无法生效!";

// Pairs the two lists by position and stops at the shorter one. Values always go out as strings,
// so a number 5 becomes "5".
QJsonArray choiceItems(const QStringList& texts, const QVariantList& values)
{
    QJsonArray items;
    for (int i = 0; i < texts.size() && i < values.size(); ++i)
        items.append(QJsonObject{{QStringLiteral("text"), texts.at(i)},
                                 {QStringLiteral("value"), values.at(i).toString()}});
    return items;
}

QJsonArray categoryItems(Engines::EngineCatetory category)
{
    // settingItems fills both lists in step, which is what choiceItems relies on.
    QStringList texts;
    QVariantList values;
    Languages::settingItems(Languages::instance()->settingsOfCategory(category), texts, values);
    return choiceItems(texts, values);
}

// The category a type names, in any letter case; -1 for any other text.
int categoryOf(const QString& type)
{
    const struct
    {
        const char* name;
        Engines::EngineCatetory category;
    } names[] = {{"asr", Engines::ASR}, {"TRANS", Engines::TRANS}, {"OCR", Engines::OCR}};
    for (const auto& entry : names) {
        if (type.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return entry.category;
    }
    return -1;
}

// The device's translation source for a speech language: "auto" when its
// target is served by Baidu, which detects the source itself.
CefResult setTranslationSource(CefResult& result, const QString& from)
{
    // On failure the result already holds the no-device error, so it is returned as it is.
    DeviceContext* device = DeviceRoutes::requireDevice(result);
    if (!device)
        return result;
    BaseSetting* settings = device->settings;
    const Languages* languages = Languages::instance();
    // The target is looked up first because its engine decides how the source has to be given.
    const Languages::LanguageSetting* target =
        languages->settingByParam(Engines::TRANS, settings->translation_toLanguage);
    if (!target) {
        QLOG_WARN() << "langList: the translation target names no translation setting:"
                    << settings->translation_toLanguage;
        return result.setError(1, QString::fromUtf8(kUnsupportedSource), QString());
    }
    // With Baidu the given language is not looked at, so even an unknown one ends in success with
    // "auto" stored.
    if (target->engine->type == Engines::BAIDU_TRANS) {
        settings->setValue(QStringLiteral("translation_fromLanguage"), QStringLiteral("auto"));
        return result.setSuccess(QStringLiteral("成功获取"), QString());
    }
    // Finds the translation setting that matches a speech language. The record is written only
    // after this succeeds, so a refused language leaves the earlier source in place.
    const Languages::LanguageSetting* source = languages->switchLanguageSetting(Engines::ASR, from, Engines::TRANS);
    if (!source)
        return result.setError(1, QString::fromUtf8(kUnsupportedSource), QString());
    settings->setValue(QStringLiteral("translation_fromLanguage"), source->param->fullParam());
    return result.setSuccess(QStringLiteral("成功获取"), QString());
}

// One row per engine: key looks up the label in the interface language, and name is the Chinese
// text handed along with it. searchUrl ends where the search words are to follow; host is the bare
// host name.
struct SearchEngine
{
    const char* key;
    const char* name;
    const char* searchUrl;
    const char* host;
};

const SearchEngine kSearchEngines[] = {
    {"baidu", "百度", "https://www.baidu.com/s?wd=", "www.baidu.com"},
    {"google", "谷歌", "https://www.google.com/search?q=", "www.google.com"},
    {"yahoo", "雅虎", "https://search.yahoo.com/search?p=", "search.yahoo.com"},
    {"bing", "Bing", "https://www.bing.com/search?q=", "www.bing.com"},
};

// The member pointer picks the column that goes out as "url", so two routes share this loop. With
// &SearchEngine::host the field holds a host name without scheme or path.
CefResult searchEngines(const QString& route, const char* SearchEngine::*url)
{
    CefResult result(route);
    QJsonArray array;
    for (const SearchEngine& engine : kSearchEngines) {
        array.append(QJsonObject{
            {QStringLiteral("name"), LangHelper::getUIString(QLatin1String(engine.key), QString::fromUtf8(engine.name))},
            {QStringLiteral("url"), QLatin1String(engine.*url)},
        });
    }
    return result.setSuccess(QStringLiteral("成功获取"), compact(array));
}

} // namespace

// The data is plain text, not JSON as in the other list routes: one line per route, such as "Query
// - app/langList - 获取语言列表".
CefResult apiList()
{
    CefResult result(QStringLiteral("apiList"));
    QString text;
    const IDistributor::Routes& routes = IDistributor::instance()->routes();
    for (const RouteEntry* entry : routes) {
        text += QStringLiteral("%1 - %2 - %3\n")
                    .arg(entry->kind == RouteKind::Query ? QStringLiteral("Query") : QStringLiteral("Method"),
                         entry->name, entry->description);
    }
    return result.setSuccess(QStringLiteral("清单成功获取"), text);
}

CefResult langList(Params* params)
{
    CefResult result(QStringLiteral("app/langList"));
    // This is only logged; the lists are then built from whatever Languages holds.
    if (!Languages::instance()->isInitialized())
        QLOG_DEBUG() << "Languages not initialize";
    // Without parameters the speech, translation and text-recognition entries are joined in that
    // order into one flat array, with no mark of where a category ends.
    if (isEmpty(params)) {
        QJsonArray all;
        for (const Engines::EngineCatetory category : {Engines::ASR, Engines::TRANS, Engines::OCR}) {
            for (const QJsonValue& item : categoryItems(category))
                all.append(item);
        }
        return result.setSuccess(QStringLiteral("成功获取"), compact(all));
    }
    if (!params->contains(QStringLiteral("type")))
        return result.setError(1, QStringLiteral("参数传入错误, 请传入type"), QString());
    const QString type = params->value(QStringLiteral("type")).toString();
    result.request = QStringLiteral("app/langList?type=%1").arg(type);
    // A "from" turns this reading route into a writing one: type=trans with from=X changes the
    // current device's source language and returns empty data instead of a list. With any other
    // type "from" is ignored.
    if (params->contains(QStringLiteral("from")) && type.compare(QLatin1String("trans"), Qt::CaseInsensitive) == 0)
        return setTranslationSource(result, params->value(QStringLiteral("from")).toString());
    // An unknown type is not a failure: it gives code 0 and an empty array. The -1 has to be
    // caught before the cast, as it is no category.
    const int category = categoryOf(type);
    const QJsonArray items =
        category < 0 ? QJsonArray() : categoryItems(static_cast<Engines::EngineCatetory>(category));
    return result.setSuccess(QStringLiteral("成功获取"), compact(items));
}

CefResult baiduOcrList()
{
    CefResult result(QStringLiteral("app/baiduOcrList"));
    QStringList texts;
    QVariantList values;
    Languages::paramItems(Languages::instance()->paramsOfType(Engines::BAIDU_OCR), texts, values);
    return result.setSuccess(QStringLiteral("成功获取"), compact(choiceItems(texts, values)));
}

// Changes nothing; it only tells whether the translation setting for "to" is served by Baidu. Code
// 0 means it is. Code 1 covers a missing parameter, an unknown language and another engine, which
// only the message tells apart.
CefResult baiduOcrChanged(Params* params)
{
    CefResult result(QStringLiteral("app/baiduOcrChanged"));
    if (isEmpty(params) || !params->contains(QStringLiteral("to")))
        return result.setError(1, QStringLiteral("参数传入错误, 请传入to"), QString());
    const QString to = params->value(QStringLiteral("to")).toString();
    const Languages::LanguageSetting* setting = Languages::instance()->settingByParam(Engines::TRANS, to);
    if (!setting)
        return result.setError(1, QStringLiteral("Note: no translation setting for ") + to, QString());
    if (setting->engine->type == Engines::BAIDU_TRANS)
        return result.setSuccess(QStringLiteral("成功获取"), QString());
    // arg applies to the last literal alone, so a percent sign in the page's text is not taken for
    // a place marker.
    return result.setError(1,
                           QStringLiteral("Note: current translation API need to set from language, but now is ") +
                               to + QStringLiteral(", engine type is %1").arg(int(setting->engine->type)),
                           QString());
}

CefResult searchEngineList()
{
    return searchEngines(QStringLiteral("app/searchEngineList"), &SearchEngine::searchUrl);
}

CefResult mkeySearchEngineList()
{
    return searchEngines(QStringLiteral("app/mkeySearchEngineList"), &SearchEngine::host);
}

CefResult proxyList()
{
    CefResult result(QStringLiteral("app/proxyList"));
    QJsonArray lines;
    const DeviceContext* device = currentDevice.get();
    // When one of these conditions fails the route still succeeds, with an empty array.
    if (device && device->productInfo && device->productInfo->useProxy && RunEnv::area == 2) {
        // The loop walks its own copy, so both iterators belong to one map whatever happens to the
        // speed test's results meanwhile.
        const QMap<QString, qint64> elapses = SpeedTestHelper::instance()->proxyElapses;
        const Configurations& config = Configurations::instance();
        // The two settings are parallel lists: the name at position i belongs to the address at
        // position i.
        const QStringList addresses = config.proxyList.split(QLatin1Char(';'));
        const QStringList names = config.proxyNameList.split(QLatin1Char(';'));
        int n = 0;
        for (auto it = elapses.cbegin(); it != elapses.cend(); ++it, ++n) {
            // The names follow the settings' address order, not the result's.
            const QString name = names.value(addresses.indexOf(it.key()));
            // A measured 35 is shown as "(35 ms)", while -1 becomes "(NaN)".
            lines.append(QJsonObject{
                {QStringLiteral("ip"), it.key()},
                {QStringLiteral("latency"),
                 it.value() == -1 ? QStringLiteral("(NaN)") : QStringLiteral("(%1 ms)").arg(it.value())},
                {QStringLiteral("name"), name.isEmpty() ? QStringLiteral("line %1").arg(n) : name},
            });
        }
    }
    return result.setSuccess(QStringLiteral("成功获取"), compact(lines));
}

CefResult qrCode()
{
    CefResult result(QStringLiteral("app/qrCode"));
    const DeviceContext* device = currentDevice.get();
    const QString path = device && device->productInfo ? device->productInfo->serviceImage : QString();
    // No device, no product record, an empty path and a path that is not a file all end in the
    // same failure.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return result.setError(1, QStringLiteral("执行失败"), QString());
    return result.setSuccess(QStringLiteral("获取成功"),
                             compact(QJsonObject{{QStringLiteral("qrCode"), DeviceRoutes::pngBase64(path)}}));
}

} // namespace AppRoutes
