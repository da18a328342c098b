/*
 * Turns the registry's Query routes into HTTP resources: start() walks the routes, gives each one
 * a GET and an OPTIONS handler and then opens the port. A GET finds its entry again by name, runs
 * the handler with the request's parameters and wraps the result as JSON under "data"; OPTIONS
 * gets a fixed success body without touching the registry. The single instance stops the server
 * when it is destroyed.
 */
#include "util/RestServerHelper.h"

#include "QsLog.h"
#include "config/Configurations.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "util/LogSentry.h"
#include "util/restserver/RestServer.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

Server::Response jsonReply(const QJsonObject& object)
{
    Server::Response response;
    response.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return response;
}

Server::Response options(const Server::Request&)
{
    QJsonObject object;
    object.insert(QStringLiteral("msg"), QString());
    object.insert(QStringLiteral("code"), 0);
    object.insert(QStringLiteral("success"), true);
    return jsonReply(object);
}

// In the main thread, like a page query; the result keeps the request name
// its handler gave it.
Server::Response get(const QString& route, const Server::Request& request)
{
    RouteEntry* entry = IDistributor::instance()->find(RouteKind::Query, route);
    if (!entry || !entry->handler) {
        Server::Response gone;
        gone.status = 503;
        return gone;
    }
    // Parameter names are map keys, so of two parameters with the same name the one inserted last
    // wins: a=1 followed by a=2 reaches the handler as a=2.
    QMap<QString, QVariant> params;
    for (const auto& parameter : request.parameters)
        params.insert(parameter.first, parameter.second);
    CefResult result;
    // Whatever the handler throws ends here, so the server still gets a JSON reply with a result
    // built from the route name, not the 503 that a missing entry gives.
    try {
        result = entry->handler(nullptr, &params);
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
        LogSentry::Helper(LogSentry::Fatal).stream() << "Exception Happen!!";
        // What a page gets, named after the route.
        result = CefResult(route);
    }
    QJsonObject object;
    object.insert(QStringLiteral("data"), result.toJson());
    return jsonReply(object);
}

} // namespace

RestServerHelper* RestServerHelper::instance()
{
    static RestServerHelper helper;
    return &helper;
}

RestServerHelper::RestServerHelper()
{
    // The server's state is made first, so it is destroyed after this stops it.
    Server::RestServer::IsStarted();
}

RestServerHelper::~RestServerHelper()
{
    stop();
}

void RestServerHelper::start()
{
    const IDistributor::Routes& routes = IDistributor::instance()->routes();
    for (auto it = routes.cbegin(); it != routes.cend(); ++it) {
        if (it.key().kind != RouteKind::Query)
            continue;
        // A copy, which the GET lambda captures by value: the resource lives on after this loop
        // and must not refer to the registry's key.
        const QString route = it.key().name;
        auto resource = std::make_shared<Server::Resource>();
        resource->setPath(QStringLiteral("/api/") + route);
        QLOG_INFO().noquote() << QStringLiteral("Start Restful - [get]  %1").arg(resource->path());
        resource->setMethodHandler("OPTIONS", options);
        resource->setMethodHandler("GET",
                                   [route](const Server::Request& request) { return get(route, request); });
        Server::RestServer::AddResource(resource);
    }
    const int port = Configurations::instance().restServerPort;
    if (!Server::RestServer::Start(port, MainThreadWaitSeconds)) {
        QLOG_ERROR().noquote() << QStringLiteral("Restful server could not start on 127.0.0.1:%1").arg(port);
    }
    QLOG_INFO().noquote() << QStringLiteral("Restful server is started at %1").arg(port);
}

void RestServerHelper::stop()
{
    Server::RestServer::Stop();
}
