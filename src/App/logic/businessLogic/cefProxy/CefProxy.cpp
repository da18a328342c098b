#include "logic/businessLogic/cefProxy/CefProxy.h"

#include "QsLog.h"
#include "form/webview/cef/QCefView.h"

CefProxy* CefProxy::instance()
{
    static CefProxy proxy;
    return &proxy;
}

void CefProxy::onMethodProxy(int, qint64, const QString& method, const QVariantList&)
{
    QLOG_ERROR() << "Method is not Found" << method;
}

void CefProxy::onQCefQueryProxy(int, qint64, const QCefQuery& query)
{
    auto* view = qobject_cast<QCefView*>(sender());
    if (!view)
        return;
    QString request = query.request();
    if (request.startsWith(QLatin1Char('/')))
        request.remove(0, 1);
    if (request.isEmpty()) {
        query.setResponseResult(false, QStringLiteral("没有有效的Request"), 1);
        view->responseQCefQuery(query);
        return;
    }
    QLOG_ERROR() << "Method is not Found" << query.request();
}
