/*
 * Checks that an address is a well-formed web address before handing it to the desktop, and
 * reports the outcome.
 */
#include "util/SystemBrowser.h"

#include "QsLog.h"

#include <QDesktopServices>
#include <QUrl>

namespace SystemBrowser {

bool openWebAddress(const QString& address)
{
    // Strict parsing makes a malformed address invalid instead of repairing it; only surrounding
    // whitespace is forgiven.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        QLOG_WARN() << "refused to open" << address << "in the system browser: not an http or https address";
        return false;
    }
    if (!QDesktopServices::openUrl(url)) {
        QLOG_WARN() << "the system could not open" << address;
        return false;
    }
    return true;
}

} // namespace SystemBrowser
