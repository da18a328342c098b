#include "util/CloudConfigHelper.h"

#include "QsLog.h"
#include "config/Configurations.h"
#include "logic/client/ConfigClient.h"
#include "orm/client/BaseClient.h"
#include "util/LogSentry.h"
#include "util/LogStat.h"
#include "util/SpeedTestHelper.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

// Build setting: the proxy of the delivered configuration. A build for another
// deployment passes its own with -D.
#ifndef CORVANE_DEFAULT_PROXY
#define CORVANE_DEFAULT_PROXY "203.0.113.10:9199"
#endif

namespace {

const QString DefaultProxyName = QStringLiteral("default");

// The error line, the crash-report event and the statistics event of one failure.
void reportFailure(const QString& text)
{
    QLOG_ERROR() << qUtf8Printable(text);
    LogSentry::Helper(LogSentry::Error).stream() << qUtf8Printable(text);
    LogStat::Helper(4).stream() << qUtf8Printable(text);
}

} // namespace

BaseClient* CloudConfigHelper::configClient()
{
    // Full URLs, no token.
    static BaseClient client(QString(), 0);
    return &client;
}

QString CloudConfigHelper::defaultProxy()
{
    return QStringLiteral(CORVANE_DEFAULT_PROXY);
}

void CloudConfigHelper::requestProxyList()
{
    QLOG_DEBUG() << "CloudConfigHelper::requestProxyList";
    ConfigClient::requestServeList()
        ->success(&CloudConfigHelper::onProxyListReply)
        ->fail(&CloudConfigHelper::onProxyListError);
}

void CloudConfigHelper::onProxyListReply(const QString& body)
{
    const QJsonObject reply = QJsonDocument::fromJson(body.toUtf8()).object();
    // Only the text "0" is success: a number or a missing code is not.
    const QJsonValue code = reply.value(QStringLiteral("resp_code"));
    if (!code.isString() || code.toString() != QLatin1String("0")) {
        reportFailure(QStringLiteral("requestProxyList failed:") +
                      reply.value(QStringLiteral("resp_msg")).toString());
        return;
    }
    QLOG_DEBUG() << "requestProxyList success:" << qUtf8Printable(body);

    QStringList addresses;
    QStringList names;
    const QJsonArray datas = reply.value(QStringLiteral("datas")).toArray();
    for (const QJsonValue& value : datas) {
        const QJsonObject proxy = value.toObject();
        addresses << proxy.value(QStringLiteral("ip")).toString();
        names << proxy.value(QStringLiteral("address")).toString();
    }
    if (addresses.isEmpty())
        return;

    Configurations& config = Configurations::instance();
    const QString list = addresses.join(QLatin1Char(';'));
    // An unchanged list leaves the names alone too.
    if (list != config.proxyList) {
        config.setProxyList(list);
        config.setProxyNameList(names.join(QLatin1Char(';')));
    }
    // For this run only: the file keeps the user's empty choice.
    if (config.proxyServer.isEmpty())
        config.proxyServer = addresses.first();

    QLOG_DEBUG() << "start proxy server speed test ...";
    SpeedTestHelper::instance()->testProxies();
}

void CloudConfigHelper::onProxyListError(const QString& text, int code)
{
    reportFailure(QStringLiteral("requestProxyList error:") + text + QStringLiteral(", code:") +
                  QString::number(code));
    const QString proxy = defaultProxy();
    QLOG_DEBUG() << "use default proxy: " << proxy;
    Configurations& config = Configurations::instance();
    if (config.proxyList != proxy) {
        config.setProxyList(proxy);
        config.setProxyNameList(DefaultProxyName);
    }
    if (config.proxyServer.isEmpty())
        config.proxyServer = proxy;
}
