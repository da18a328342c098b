/*
 * Keeps the process-wide map from a route's kind and name to its entry. Registration and lookup
 * both trim the name, so " a " and "a" are the same route. The map owns its entries from insertion
 * until clear() or exit.
 */
#include "logic/businessLogic/cefProxy/IDistributor.h"

#include "QsLog.h"

IDistributor* IDistributor::instance()
{
    static IDistributor distributor;
    return &distributor;
}

IDistributor::Routes& IDistributor::registry()
{
    // Filled from global constructors: made on first use, whatever their order.
    // The entries still registered at exit go with it.
    struct Owner
    {
        ~Owner() { qDeleteAll(routes); }
        Routes routes;
    };
    static Owner owner;
    return owner.routes;
}

void IDistributor::registerRoute(const QString& name, const QString& description, const RouteHandler& handler,
                                 int kind)
{
    const QString trimmed = name.trimmed();
    auto* entry = new RouteEntry{kind, trimmed, description, handler};
    Routes& routes = registry();
    const RouteKey key{kind, trimmed};
    if (routes.contains(key)) {
        delete entry;
        QLOG_FATAL() << "Method is duplicated - " + trimmed;
        return;
    }
    routes.insert(key, entry);
}

RouteEntry* IDistributor::find(int kind, const QString& name) const
{
    return registry().value(RouteKey{kind, name.trimmed()}, nullptr);
}

const IDistributor::Routes& IDistributor::routes() const
{
    return registry();
}

void IDistributor::clear()
{
    Routes& routes = registry();
    // The map holds raw pointers, so the entries are deleted first and the map emptied after; left
    // filled, it would have them deleted again at exit.
    qDeleteAll(routes);
    routes.clear();
}
