#pragma once

#include <QString>

class BaseClient;

// The proxy list of the backend, fetched once per start: stored in the
// settings, the first proxy put in effect for the run when the user chose
// none, and the connection test started. When the backend cannot be reached,
// the built-in default proxy takes the list's place, without a test.
class CloudConfigHelper
{
public:
    // The client record of the configuration requests: no base URL, no token.
    static BaseClient* configClient();

    // Sends the request and returns; the reply is handled in the main thread.
    static void requestProxyList();
    static void onProxyListReply(const QString& body);
    static void onProxyListError(const QString& text, int code);

    // "host:port" of the default proxy, a build setting (CORVANE_DEFAULT_PROXY).
    static QString defaultProxy();

    CloudConfigHelper() = delete;
};
