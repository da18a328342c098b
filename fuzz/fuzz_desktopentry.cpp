// An XDG desktop entry file as the installed-programs list reads it, and the
// Exec value the start-up entry writes: a command line split from a file
// comes back the same after being written as an Exec value.
#include "FuzzSupport.h"

#include "systems/linux/DesktopEntry.h"

FUZZ_INIT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::writeAppFile(QStringLiteral("/applications/entry.desktop"), Fuzz::bytes(data, size));
    DesktopEntry entry;
    if (!entry.load(Fuzz::appDir() + QStringLiteral("/applications/entry.desktop")))
        return 0;
    entry.string(QStringLiteral("Type"));
    entry.boolean(QStringLiteral("Hidden"));
    entry.string(QStringLiteral("TryExec"));
    entry.string(QStringLiteral("Path"));
    for (const char* locale : {"zh_CN.UTF-8", "de", "C", "sr@latin", "_", ""})
        entry.localeString(QStringLiteral("Name"), QString::fromLatin1(locale));

    const QStringList words = entry.execArguments();
    if (!words.isEmpty()) {
        const QString exec = DesktopEntry::execValue(words.first(), words.mid(1));
        FUZZ_CHECK(DesktopEntry::splitExec(DesktopEntry::unescape(exec)) == words);
    }
    FUZZ_CHECK(DesktopEntry::unescape(DesktopEntry::escape(entry.value(QStringLiteral("Name")))) ==
               entry.value(QStringLiteral("Name")));
    return 0;
}
