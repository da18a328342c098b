#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QVariant>

// A page's request text, "route?query", taken apart: one leading "/" goes,
// the route is the text before the first "?", the query the text up to the
// next "?" (what follows a second "?" is dropped). Query items are decoded by
// QUrlQuery's pretty form: percent escapes of ordinary characters decode, "+"
// stays a plus.
struct RouteRequest
{
    static RouteRequest parse(const QString& request);

    // The text after the leading "/" is gone; empty means no request at all.
    bool isEmpty() const { return text.isEmpty(); }

    QString text;
    QString route;
    // In the order given.
    QList<QPair<QString, QString>> items;
    // One entry per key, the last occurrence's value as a QString.
    QMap<QString, QVariant> params;
};
