// The program-wide settings routes of Handle_App: auto start, UI language,
// proxy server, cache clean-up and the typing output modes.
#include "LangHelper.h"
#include "QsLog.h"
#include "config/Configurations.h"
#include "logic/businessLogic/cefProxy/AppRoutes.h"
#include "qui/ui/QUIHelper.h"
#include "systems/IOsHelper.h"
#include "util/AppHelper.h"
#include "util/AppRestart.h"
#include "util/UpgradeHelper.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace AppRoutes {

// Builds a fresh snapshot on each call from the config, the OS helper and the version, and stores
// nothing. The language entries are re-keyed on the way: languageCode becomes "lang" and
// languageName becomes "langName".
CefResult appSetting()
{
    CefResult result(QStringLiteral("app/appSetting"));
    const Configurations& config = Configurations::instance();
    QJsonArray languages;
    // Text that does not parse gives a null document whose array() is empty, so the page then gets
    // an empty langList and the route still succeeds.
    const QJsonArray list = QJsonDocument::fromJson(QUIHelper::appLanguagesJson().toUtf8()).array();
    for (const QJsonValue& value : list) {
        const QJsonObject entry = value.toObject();
        languages.append(QJsonObject{{QStringLiteral("lang"), entry.value(QStringLiteral("languageCode"))},
                                     {QStringLiteral("langName"), entry.value(QStringLiteral("languageName"))}});
    }
    const QJsonObject object{
        {QStringLiteral("cachePath"), QDir::toNativeSeparators(AppHelper::appDir() + QStringLiteral("/Cache"))},
        {QStringLiteral("isAutoStart"), AppHelper::osHelper()->isAutoStart()},
        {QStringLiteral("langList"), languages},
        {QStringLiteral("language"), config.language},
        {QStringLiteral("proxyServer"), config.proxyServer},
        {QStringLiteral("version"), UpgradeHelper::instance()->version()},
    };
    return result.setSuccess(QStringLiteral("成功获取"), compact(object));
}

// The keys are independent and optional: those present are handled in turn, and others are ignored
// without an error. Code 1 is returned just for an empty request.
CefResult setAppSetting(Params* params)
{
    CefResult result(QStringLiteral("app/setAppSetting"));
    if (isEmpty(params))
        return result.setError(1, QStringLiteral("请求没有参数"), QString());
    Configurations& config = Configurations::instance();
    QJsonObject reply;

    const QString autoStart = QStringLiteral("autoStart");
    if (params->contains(autoStart)) {
        const bool on = params->value(autoStart).toBool();
        // The key enters the reply only when the system helper accepted the change. Its absence is
        // how a caller notices a refusal, since the route reports success either way.
        if (AppHelper::osHelper()->setAutoStart(on, true))
            reply.insert(autoStart, on);
    }

    const QString lang = QStringLiteral("lang");
    if (params->contains(lang)) {
        const QString code = params->value(lang).toString();
        QLOG_DEBUG() << "lang:" << code;
        // Choosing the language already in use neither stores it again nor opens the restart
        // prompt.
        if (code != config.language) {
            // Stored before the question: a "no" keeps it for the next start.
            config.setLanguage(code);
            AppRestart::prompt(false);
        }
    }

    const QString proxy = QStringLiteral("proxyServer");
    if (params->contains(proxy)) {
        const QString server = params->value(proxy).toString();
        QLOG_DEBUG() << "change proxy to:" << server;
        // An empty string leaves the stored proxy as it is.
        if (!server.isEmpty())
            config.setProxyServer(server);
    }

    // The key's presence is the trigger and its value is not read. This stands last, so the other
    // settings of the same request have been handed on before the prompt opens.
    if (params->contains(QStringLiteral("cleanCache")))
        AppRestart::prompt(true);

    return result.setSuccess(QStringLiteral("执行成功"), compact(reply));
}

// Lists the typing modes as label and value pairs from a fixed table; it does not tell which one
// is active.
CefResult outputMode()
{
    CefResult result(QStringLiteral("app/outputMode"));
    // The values run 0, 2, 1 in display order, so an entry's position must not be used as its
    // value. The texts hold Chinese characters, which is why they go through fromUtf8 while the
    // ASCII keys can use QLatin1String.
    const struct
    {
        const char* key;
        const char* text;
        const char* value;
    } modes[] = {
        {"jrms", "兼容模式", "0"},
        {"fcmsw", "浮窗模式(Win10和Win11)", "2"},
        {"dtms", "动态模式(Win7和Win10)", "1"},
    };
    QJsonArray array;
    for (const auto& mode : modes) {
        array.append(QJsonObject{
            {QStringLiteral("label"),
             LangHelper::getUIString(QLatin1String(mode.key), QString::fromUtf8(mode.text))},
            {QStringLiteral("value"), QLatin1String(mode.value)},
        });
    }
    return result.setSuccess(QStringLiteral("成功获取"), compact(array));
}

} // namespace AppRoutes
