#include "qui/QuiResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used from the global namespace.
static bool registerKitResources()
{
    Q_INIT_RESOURCE(corvane_widgets);
    Q_INIT_RESOURCE(corvane_translations);
    return true;
}

void QuiResources::init()
{
    static const bool registered = registerKitResources();
    Q_UNUSED(registered);
}
