#pragma once

#include "form/webview/cef/QCefQuery.h"

#include <QObject>
#include <QVariantList>

// The single native object that receives the web pages' queries and method
// calls; every creator of a web view connects the view's cefQueryRequest and
// invokeMethod to it. Until the route registry exists it knows no route: an
// empty request gets the failure answer, anything else is logged as not found
// and stays unanswered, as for an unregistered route.
class CefProxy : public QObject
{
    Q_OBJECT

public:
    static CefProxy* instance();

public slots:
    void onMethodProxy(int browserId, qint64 frameId, const QString& method, const QVariantList& arguments);
    void onQCefQueryProxy(int browserId, qint64 frameId, const QCefQuery& query);

private:
    CefProxy() = default;
};
