#include "util/AppHelper.h"

#include "systems/IOsHelper.h"

#include <memory>

IOsHelper* AppHelper::osHelper()
{
    // Destroyed at exit, which removes every key handler and the hook.
    static const std::unique_ptr<IOsHelper> helper(createPlatformOsHelper());
    return helper.get();
}
