/*
 * Splits a request text into route and query. For "/r?a=1&a=2" the route is "r", items keeps both
 * pairs, and params, filled in order, ends with "2" for "a".
 */
#include "logic/businessLogic/cefProxy/RouteRequest.h"

#include <QUrlQuery>

RouteRequest RouteRequest::parse(const QString& request)
{
    RouteRequest parsed;
    parsed.text = request.startsWith(QLatin1Char('/')) ? request.mid(1) : request;
    if (parsed.text.isEmpty())
        return parsed;
    const QStringList parts = parsed.text.split(QLatin1Char('?'));
    parsed.route = parts.at(0);
    if (parts.size() > 1) {
        parsed.items = QUrlQuery(parts.at(1)).queryItems();
        for (const auto& item : qAsConst(parsed.items))
            parsed.params.insert(item.first, item.second);
    }
    return parsed;
}
