#pragma once

class BaseClient;

// The cloud configuration service: the proxy-server list, the engine list and
// the language setting the backend keeps per product. For now: the client
// record its requests go through.
class CloudConfigHelper
{
public:
    // The client record of the configuration requests: no base URL, no token.
    static BaseClient* configClient();
};
