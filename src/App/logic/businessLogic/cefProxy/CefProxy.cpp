/*
 * Carries a web page's call from the view's signal to a registered handler and, for queries, back
 * again. The page's address is checked before the route is looked up in IDistributor, and the
 * handler runs inside a try block. A query from a view is answered whether it is refused,
 * unreadable, unknown or handled, unless the view is gone by then; a method call gets no answer
 * and leaves only log lines. The view is found through sender(), so the query slot does nothing
 * when called directly instead of through a signal.
 */
#include "logic/businessLogic/cefProxy/CefProxy.h"

#include "QsLog.h"
#include "form/webview/LocalPages.h"
#include "form/webview/cef/QCefView.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "logic/businessLogic/cefProxy/RouteRequest.h"
#include "util/LogSentry.h"
#include "util/LogStat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QUrl>

namespace {

const char* const kNotFound = "Method is not Found";

// scheme://host:port of an address, for the log; no path, nothing secret.
QString originOf(const QString& address)
{
    const QUrl url(address);
    if (!url.isValid() || url.scheme().isEmpty())
        return QStringLiteral("(no address)");
    // Only the path would tell more about a file address, and paths stay out of the log, so a
    // fixed text stands for it.
    if (url.isLocalFile())
        return QStringLiteral("file://");
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
        .toString();
}

void reportNotFound(const QString& what)
{
    QLOG_ERROR() << kNotFound << what;
    LogStat::Helper(4).stream().noquote() << kNotFound << what;
}

} // namespace

CefProxy* CefProxy::instance()
{
    // Built on the first call and kept until the program ends; callers get a plain pointer and
    // must not delete it.
    static CefProxy proxy;
    return &proxy;
}

void CefProxy::answerNotFound(QCefView* view, const QCefQuery& query)
{
    // The result has to be stored in the query before the view sends it.
    query.setResponseResult(false, QString::fromLatin1(kNotFound), NotFoundError);
    view->responseQCefQuery(query);
}

void CefProxy::onMethodProxy(int, qint64, const QString& method, const QVariantList& arguments)
{
    // The signal carries no frame: the view's page is the one that called.
    if (auto* view = qobject_cast<QCefView*>(sender())) {
        if (!LocalPages::isLocalPage(view->url())) {
            QLOG_WARN() << "bridge: method call dropped, not a local page:" << originOf(view->url());
            return;
        }
    }
    QString text = QStringLiteral("Method: %1 Arguments:").arg(method);
    for (int i = 0; i < arguments.size(); ++i)
        text += QStringLiteral("%1 Type:%2, Value:%3")
                    .arg(i)
                    .arg(QString::fromLatin1(arguments.at(i).typeName()), arguments.at(i).toString());
    // toString gives an empty text for maps and nested lists, so the JSON form is what shows such
    // arguments in the log.
    text += QStringLiteral("Arguments List in JSON format:%1")
                .arg(QString::fromUtf8(
                    QJsonDocument(QJsonArray::fromVariantList(arguments)).toJson(QJsonDocument::Compact)));
    QLOG_DEBUG().noquote() << "onInvokeMethod" << text;

    RouteEntry* entry = IDistributor::instance()->find(RouteKind::Method, method);
    if (!entry || !entry->handler) {
        reportNotFound(method);
        return;
    }
    // Handlers take a changeable list, so they get a copy of the signal's const one. The null
    // second argument marks the missing query parameters.
    QVariantList args = arguments;
    // Qt does not support exceptions that leave a slot, so they end here.
    try {
        entry->handler(&args, nullptr);
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
        LogSentry::Helper(LogSentry::Fatal).stream() << "Exception Happen!!";
    }
}

void CefProxy::onQCefQueryProxy(int, qint64, const QCefQuery& query)
{
    auto* view = qobject_cast<QCefView*>(sender());
    if (!view)
        return;
    const QString request = query.request();
    QLOG_DEBUG() << "onQCefQueryProxy" << QStringLiteral("Query: %1").arg(request);

    // Any view may show any page; only ours may run routes.
    if (!LocalPages::isLocalPage(query.frameUrl())) {
        QLOG_WARN() << "bridge: query refused, not a local page:" << originOf(query.frameUrl());
        answerNotFound(view, query);
        return;
    }

    const RouteRequest parsed = RouteRequest::parse(request);
    if (parsed.isEmpty()) {
        // The code equals NotFoundError, so a page can tell this failure from an unknown route
        // only by the text.
        query.setResponseResult(false, QStringLiteral("没有有效的Request"), 1);
        view->responseQCefQuery(query);
        return;
    }
    for (const auto& item : parsed.items)
        QLOG_DEBUG() << item.first << item.second;

    RouteEntry* entry = IDistributor::instance()->find(RouteKind::Query, parsed.route);
    if (!entry || !entry->handler) {
        reportNotFound(request);
        // The page would otherwise wait for an answer until it goes away.
        answerNotFound(view, query);
        return;
    }
    QMap<QString, QVariant> params = parsed.params;
    // A handler may close the window that asked.
    QPointer<QCefView> guard = view;
    // If the handler throws, this untouched record is what goes out: code -1 with the default
    // message, so the page still gets a reply.
    CefResult result;
    try {
        result = entry->handler(nullptr, &params);
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
        LogSentry::Helper(LogSentry::Fatal).stream() << "Exception Happen!!";
    }
    // Replaces the route name the handler put in: the page gets back its own full request text.
    result.request = request;
    // The first argument only says that a handler was reached. A route's own failure travels in
    // the code: setError(1, ...) is still sent with true here.
    query.setResponseResult(true, result.toJson(), result.code);
    if (guard)
        guard->responseQCefQuery(query);
}
