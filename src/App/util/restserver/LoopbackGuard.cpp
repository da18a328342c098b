/*
 * Judges a request by its headers alone: whether it was addressed to this server and whether a
 * foreign page sent it. loopbackRefusal gathers the values of one header at a time, tests them
 * against the port and returns at the first failure, so later headers go unread. No state is kept
 * between calls.
 */
#include "util/restserver/LoopbackGuard.h"

#include <QUrl>

namespace Server {

// Keeps repeated headers as separate entries, so the caller can refuse duplicates by count; an
// absent header gives an empty list.
QList<QByteArray> Request::headerValues(const QByteArray& name) const
{
    QList<QByteArray> values;
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            values << header.second;
    }
    return values;
}

namespace {

bool isLoopbackName(const QString& host)
{
    return host == QLatin1String("127.0.0.1") ||
           host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
}

bool isOwnHost(const QByteArray& value, int port)
{
    const QString text = QString::fromLatin1(value.trimmed());
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    // Without a port HTTP means 80, so a bare "localhost" passes only there.
    if (colon < 0)
        return port == 80 && isLoopbackName(text);
    bool ok = false;
    const int given = text.mid(colon + 1).toInt(&ok);
    // "localhost:8080" splits into name and 8080; "localhost:" leaves no number, so ok is false.
    return ok && given == port && isLoopbackName(text.left(colon));
}

// http://127.0.0.1:port or http://localhost:port, nothing after it but a path.
bool isOwnOrigin(const QByteArray& value, int port, bool pathAllowed)
{
    const QUrl url(QString::fromLatin1(value.trimmed()), QUrl::StrictMode);
    // An Origin of "null" has no scheme and fails here.
    if (!url.isValid() || url.scheme() != QLatin1String("http") || !url.userInfo().isEmpty())
        return false;
    if (!pathAllowed && !(url.path().isEmpty() && !url.hasQuery() && !url.hasFragment()))
        return false;
    return isLoopbackName(url.host()) && url.port(80) == port;
}

} // namespace

QString loopbackRefusal(const Request& request, int port)
{
    const QList<QByteArray> hosts = request.headerValues("Host");
    if (hosts.size() != 1 || !isOwnHost(hosts.first(), port))
        return QStringLiteral("foreign Host");
    const QList<QByteArray> origins = request.headerValues("Origin");
    if (origins.size() > 1 || (origins.size() == 1 && !isOwnOrigin(origins.first(), port, false)))
        return QStringLiteral("foreign Origin");
    const QList<QByteArray> referers = request.headerValues("Referer");
    if (referers.size() > 1 || (referers.size() == 1 && !isOwnOrigin(referers.first(), port, true)))
        return QStringLiteral("foreign Referer");
    const QList<QByteArray> sites = request.headerValues("Sec-Fetch-Site");
    for (const QByteArray& site : sites) {
        const QByteArray value = site.trimmed().toLower();
        // "same-site" is refused too, since a page on another localhost port counts as that.
        if (value != "same-origin" && value != "none")
            return QStringLiteral("cross-site fetch");
    }
    return QString();
}

} // namespace Server
