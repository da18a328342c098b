#pragma once

#include "util/SmtpHelper.h"

// Publishes every Query route of the registry as GET /api/<route> on the
// local REST server (Server::RestServer), a developer facility switched on
// and off from the developer dialog. Each request's route is looked up anew
// in the main thread, so after the registry is cleared at quit requests get
// 503 instead of reaching freed entries. Whether the server runs is asked of
// Server::RestServer::IsStarted.
class RestServerHelper
{
public:
    static RestServerHelper* instance();
    // Stops the server.
    ~RestServerHelper();
    RestServerHelper(const RestServerHelper&) = delete;
    RestServerHelper& operator=(const RestServerHelper&) = delete;

    // Adds one resource per Query route and starts serving on the port of
    // /Setting/RestServerPort.
    void start();
    void stop();

    // How long a request waits for the main thread to take it up: a request
    // that comes while the longest route (the feedback mail) runs is still
    // served after it. A route that has started is waited for in any case.
    static constexpr int MainThreadWaitSeconds =
        (SmtpHelper::ConnectWaitMs + SmtpHelper::LoginWaitMs + SmtpHelper::SendWaitMs) / 1000 + 30;

private:
    RestServerHelper();
};
