#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <functional>

// The reply of a route. A record nobody set reads code -1, message "未知".
struct CefResult
{
    explicit CefResult(const QString& request = QString()) : request(request) {}

    int code = -1;
    QString request;
    QString message = QStringLiteral("未知");
    QString data;
};

// How a route is reached: the page's method channel or a query.
enum RouteKind { Method = 0, Query = 1 };

// Serves one route; exactly one of the two pointers is set (arguments for
// Method routes, params for Query routes).
using RouteHandler = std::function<CefResult(QList<QVariant>* arguments, QMap<QString, QVariant>* params)>;

struct RouteEntry
{
    int kind = Query;
    QString name;
    QString description;
    RouteHandler handler;
};

// The process-wide registry of the web pages' named routes. Written while the
// handler globals are built and emptied at quit; read in between. No lock.
class IDistributor
{
public:
    static IDistributor* instance();

    // The first registration of a kind and trimmed name stays.
    void registerRoute(const QString& name, const QString& description, const RouteHandler& handler,
                       int kind = Query);
    // Null when the kind and trimmed name are not registered.
    RouteEntry* find(int kind, const QString& name) const;
    int size() const { return m_routes.size(); }
    // Deletes every entry; every lookup fails from then on.
    void clear();

private:
    IDistributor() = default;
    ~IDistributor();

    QMap<QPair<int, QString>, RouteEntry*> m_routes;
};
