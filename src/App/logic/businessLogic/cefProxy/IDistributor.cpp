#include "logic/businessLogic/cefProxy/IDistributor.h"

#include "QsLog.h"

IDistributor* IDistributor::instance()
{
    static IDistributor distributor;
    return &distributor;
}

IDistributor::~IDistributor()
{
    clear();
}

void IDistributor::registerRoute(const QString& name, const QString& description, const RouteHandler& handler,
                                 int kind)
{
    const QString trimmed = name.trimmed();
    const QPair<int, QString> key(kind, trimmed);
    if (m_routes.contains(key)) {
        QLOG_FATAL() << "Method is duplicated - " << trimmed;
        return;
    }
    m_routes.insert(key, new RouteEntry{kind, trimmed, description, handler});
}

RouteEntry* IDistributor::find(int kind, const QString& name) const
{
    return m_routes.value(qMakePair(kind, name.trimmed()), nullptr);
}

void IDistributor::clear()
{
    qDeleteAll(m_routes);
    m_routes.clear();
}
