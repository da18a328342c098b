/*
 * Registers the compiled-in pictures once, on the first call to init.
 */
#include "form/panel/PanelResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must not be used inside a namespace, hence this global function.
static void initShellResources()
{
    Q_INIT_RESOURCE(corvane_shell);
}

namespace PanelResources {

void init()
{
    static const bool done = (initShellResources(), true);
    Q_UNUSED(done)
}

} // namespace PanelResources
