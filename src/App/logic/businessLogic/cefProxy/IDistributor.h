#pragma once

#include "logic/businessLogic/cefProxy/CefResult.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <functional>

// How a route is reached.
enum RouteKind {
    // The page's method calls (arguments given, nothing answered).
    Method = 0,
    // Page queries and the local REST server (parameters given).
    Query = 1,
};

// Serves one route. Exactly one pointer is set: arguments for Method routes,
// params (query-parameter name -> QString value) for Query routes. Runs in
// the caller's thread, which is the main thread.
using RouteHandler = std::function<CefResult(QList<QVariant>* arguments, QMap<QString, QVariant>* params)>;

// Ordered by kind, then by name (case-sensitive, UTF-16 order).
struct RouteKey
{
    int kind = RouteKind::Query;
    QString name;

    bool operator<(const RouteKey& other) const
    {
        if (kind != other.kind)
            return kind < other.kind;
        return name < other.name;
    }
    bool operator==(const RouteKey& other) const { return kind == other.kind && name == other.name; }
};

// One registered route; owned by the registry.
struct RouteEntry
{
    int kind = RouteKind::Query;
    // Trimmed.
    QString name;
    // Shown only by the route list.
    QString description;
    RouteHandler handler;
};

// The process-wide route registry. The route-handler globals fill it while
// globals are constructed; afterwards it is only read, on the main thread,
// until the main window clears it at quit. No lock.
class IDistributor
{
public:
    using Routes = QMap<RouteKey, RouteEntry*>;

    static IDistributor* instance();

    // The name is trimmed. A second route of the same kind and trimmed name is
    // dropped with a fatal log line: the first stays.
    void registerRoute(const QString& name, const QString& description, const RouteHandler& handler,
                       int kind = RouteKind::Query);
    // Exact, case-sensitive match of the trimmed name; null when absent.
    RouteEntry* find(int kind, const QString& name) const;
    // Every route in key order: Method routes, then Query routes, each by name.
    const Routes& routes() const;
    // Deletes every entry; later lookups find nothing.
    void clear();

private:
    IDistributor() = default;
    static Routes& registry();
};
