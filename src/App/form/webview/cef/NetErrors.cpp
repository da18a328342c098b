/*
 * Turns the textual name of a failed load into Chromium's error number through a fixed table. The
 * name is first trimmed and stripped of its "net::" prefix, then looked up exactly, so case
 * matters. A name without a row falls back to the general failure number, so callers get a
 * negative number either way and need no separate "not found" case.
 */
#include "form/webview/cef/NetErrors.h"

#include <QHash>

namespace NetErrors {

int codeOf(const QString& name)
{
    // Built on the first call and shared by later ones; C++11 makes this initialisation
    // thread-safe, and the table is only read afterwards.
    static const QHash<QString, int> codes = {
        {QStringLiteral("ERR_FAILED"), -2},
        {QStringLiteral("ERR_ABORTED"), -3},
        {QStringLiteral("ERR_INVALID_ARGUMENT"), -4},
        {QStringLiteral("ERR_FILE_NOT_FOUND"), -6},
        {QStringLiteral("ERR_TIMED_OUT"), -7},
        {QStringLiteral("ERR_FILE_TOO_BIG"), -8},
        {QStringLiteral("ERR_ACCESS_DENIED"), -10},
        {QStringLiteral("ERR_NOT_IMPLEMENTED"), -11},
        {QStringLiteral("ERR_INSUFFICIENT_RESOURCES"), -12},
        {QStringLiteral("ERR_OUT_OF_MEMORY"), -13},
        {QStringLiteral("ERR_BLOCKED_BY_CLIENT"), -20},
        {QStringLiteral("ERR_NETWORK_CHANGED"), -21},
        {QStringLiteral("ERR_BLOCKED_BY_ADMINISTRATOR"), -22},
        {QStringLiteral("ERR_BLOCKED_BY_RESPONSE"), -27},
        {QStringLiteral("ERR_CONNECTION_CLOSED"), -100},
        {QStringLiteral("ERR_CONNECTION_RESET"), -101},
        {QStringLiteral("ERR_CONNECTION_REFUSED"), -102},
        {QStringLiteral("ERR_CONNECTION_ABORTED"), -103},
        {QStringLiteral("ERR_CONNECTION_FAILED"), -104},
        {QStringLiteral("ERR_NAME_NOT_RESOLVED"), -105},
        {QStringLiteral("ERR_INTERNET_DISCONNECTED"), -106},
        {QStringLiteral("ERR_SSL_PROTOCOL_ERROR"), -107},
        {QStringLiteral("ERR_ADDRESS_INVALID"), -108},
        {QStringLiteral("ERR_ADDRESS_UNREACHABLE"), -109},
        {QStringLiteral("ERR_CONNECTION_TIMED_OUT"), -118},
        {QStringLiteral("ERR_TUNNEL_CONNECTION_FAILED"), -111},
        {QStringLiteral("ERR_PROXY_CONNECTION_FAILED"), -130},
        {QStringLiteral("ERR_NAME_RESOLUTION_FAILED"), -137},
        {QStringLiteral("ERR_CERT_COMMON_NAME_INVALID"), -200},
        {QStringLiteral("ERR_CERT_DATE_INVALID"), -201},
        {QStringLiteral("ERR_CERT_AUTHORITY_INVALID"), -202},
        {QStringLiteral("ERR_INVALID_URL"), -300},
        {QStringLiteral("ERR_DISALLOWED_URL_SCHEME"), -301},
        {QStringLiteral("ERR_UNKNOWN_URL_SCHEME"), -302},
        {QStringLiteral("ERR_TOO_MANY_REDIRECTS"), -310},
        {QStringLiteral("ERR_UNSAFE_REDIRECT"), -311},
        {QStringLiteral("ERR_UNSAFE_PORT"), -312},
        {QStringLiteral("ERR_INVALID_RESPONSE"), -320},
        {QStringLiteral("ERR_EMPTY_RESPONSE"), -324},
        {QStringLiteral("ERR_HTTP_RESPONSE_CODE_FAILURE"), -379},
        {QStringLiteral("ERR_CACHE_MISS"), -400},
    };
    // Trimming comes first, since leading blanks would hide the prefix: " net::ERR_TIMED_OUT "
    // becomes "ERR_TIMED_OUT" and gives -7.
    QString key = name.trimmed();
    if (key.startsWith(QLatin1String("net::")))
        key = key.mid(5);
    // The fallback equals the number of ERR_FAILED, so a result of -2 does not tell a listed
    // failure from an unlisted or empty name.
    return codes.value(key, Failed);
}

} // namespace NetErrors
