#include "form/dialog/DialogResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used from the global namespace.
static bool registerDialogResources()
{
    Q_INIT_RESOURCE(corvane_dialogs);
    return true;
}

void DialogResources::init()
{
    static const bool registered = registerDialogResources();
    Q_UNUSED(registered)
}
