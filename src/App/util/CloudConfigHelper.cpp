#include "util/CloudConfigHelper.h"

#include "orm/client/BaseClient.h"

BaseClient* CloudConfigHelper::configClient()
{
    static BaseClient client = [] {
        BaseClient made;
        made.baseUrl.clear();
        made.withToken = 0;
        return made;
    }();
    return &client;
}
