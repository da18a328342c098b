#include "SpeedTestInterface.h"
#include "TracedPlugin.h"

#include <QtPlugin>

// A valid plug-in file whose entry point hands out no root object.
class NoRootPlugin : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID SpeedTestInterface_iid)
};

// The generated entry point expands this macro; it answers null here.
#undef Q_PLUGIN_INSTANCE
#define Q_PLUGIN_INSTANCE(IMPLEMENTATION)                                                                    \
    {                                                                                                        \
        return nullptr;                                                                                      \
    }

#include "tstplugin_noroot.moc"
