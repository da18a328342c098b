// The UI language packs of QUIHelper.
#include "qui/ui/QUIHelper.h"

#include "orm/client/BaseClient.h"

BaseClient* QUIHelper::languageClient()
{
    static BaseClient* client = [] {
        auto* made = new BaseClient;
        made->baseUrl.clear();
        made->withToken = 0;
        return made;
    }();
    return client;
}
