#include "util/CloudConfigHelper.h"

#include "orm/client/BaseClient.h"

BaseClient* CloudConfigHelper::configClient()
{
    // Full URLs, no token.
    static BaseClient client(QString(), 0);
    return &client;
}
