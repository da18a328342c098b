/*
 * Builds the addresses of the program's own pages and decides whether a given address is one of
 * them. isLocalPage() parses the address once and accepts it if one of three tests passes: page
 * host, page folder or local web server.
 */
#include "form/webview/LocalPages.h"

#include "config/Configurations.h"
#include "util/AppHelper.h"

#include <QDir>
#include <QUrl>

namespace LocalPages {

QString pageHost()
{
    QString host = Configurations::instance().pageHost;
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    return host;
}

QString pageFolder()
{
    return AppHelper::appDir() + QStringLiteral("/assets/html");
}

QString hostUrl(const QString& path)
{
    return pageHost() + QLatin1Char('/') + path;
}

namespace {

bool underPageHost(const QUrl& url)
{
    // Scheme, host and port must match as a whole, and the path is not looked at. With no port on
    // either side both are -1 and equal.
    const QUrl host(pageHost());
    return host.isValid() && !host.host().isEmpty() &&
           url.scheme().compare(host.scheme(), Qt::CaseInsensitive) == 0 &&
           url.host().compare(host.host(), Qt::CaseInsensitive) == 0 && url.port() == host.port();
}

bool inPageFolder(const QUrl& url)
{
    if (!url.isLocalFile() || !(url.host().isEmpty() || url.host() == QLatin1String("localhost")))
        return false;
    // Textual: ".." leaves the folder however the files are linked.
    const QString file = QDir::cleanPath(url.toLocalFile());
    const QString folder = QDir::cleanPath(pageFolder());
    // The added "/" keeps a sibling such as "html2" from passing as "html".
    return file.startsWith(folder + QLatin1Char('/'));
}

bool onLocalWebServer(const QUrl& url)
{
    const Configurations& settings = Configurations::instance();
    if (!settings.useWebServer || url.scheme() != QLatin1String("http"))
        return false;
    const QString host = url.host();
    // An address without a port counts as port 80.
    return (host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1")) &&
           url.port(80) == settings.webServerPort;
}

} // namespace

bool isLocalPage(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    return underPageHost(url) || inPageFolder(url) || onLocalWebServer(url);
}

} // namespace LocalPages
