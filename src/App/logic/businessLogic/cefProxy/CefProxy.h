#pragma once

#include "form/webview/cef/QCefQuery.h"

#include <QObject>
#include <QVariantList>

class QCefView;

// The single native object that receives the web pages' queries and method
// calls; every creator of a web view connects the view's cefQueryRequest and
// invokeMethod to it. A query names a route of the registry (IDistributor),
// whose handler runs here, in the main thread; its CefResult goes back as
// JSON. Only the program's own pages (LocalPages) are served, whatever view
// they are shown in: others get the not-found answer.
class CefProxy : public QObject
{
    Q_OBJECT

public:
    static CefProxy* instance();

    // The failure answer of a route that is not registered (and of a page
    // that may not ask).
    static constexpr int NotFoundError = 1;

public slots:
    void onMethodProxy(int browserId, qint64 frameId, const QString& method, const QVariantList& arguments);
    void onQCefQueryProxy(int browserId, qint64 frameId, const QCefQuery& query);

private:
    CefProxy() = default;
    static void answerNotFound(QCefView* view, const QCefQuery& query);
};
