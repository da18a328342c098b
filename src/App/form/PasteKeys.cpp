/*
 * Chooses the paste chord by looking up the names of a window class in two tables. A selection
 * terminal wins over a clipboard terminal, and a class that matches neither, or has no names, gets
 * Ctrl+V. The lookup for the focused window is the same one, fed with that window's class.
 */
#include "form/PasteKeys.h"

#include "systems/Processes.h"

#include <QSet>

namespace {

// Terminals that paste the primary selection on Shift+Insert, and whose
// Ctrl+Shift+V reaches the program in them (xterm's types ^V).
const QSet<QString>& selectionTerminals()
{
    // Entries must be lower case: the window's name is lowered first and then compared exactly.
    static const QSet<QString> names{"xterm", "uxterm", "lxterm", "koi8rxterm", "urxvt", "rxvt", "rxvt-unicode",
                                     "aterm", "eterm", "mlterm", "kterm", "9term"};
    return names;
}

// Terminals that paste the clipboard on Ctrl+Shift+V.
const QSet<QString>& clipboardTerminals()
{
    static const QSet<QString> names{
        "gnome-terminal", "gnome-terminal-server", "konsole", "xfce4-terminal", "alacritty", "kitty",
        "terminator", "tilix", "terminix", "mate-terminal", "lxterminal", "qterminal", "sakura", "terminology",
        "guake", "tilda", "yakuake", "st", "st-256color", "wezterm", "org.wezfurlong.wezterm", "foot",
        "cool-retro-term", "deepin-terminal", "termite", "kgx", "org.gnome.console", "ptyxis",
        "org.gnome.ptyxis", "io.elementary.terminal", "hyper", "tabby", "contour", "blackbox",
        "com.raggesilver.blackbox", "roxterm", "lilyterm", "evilvte", "termit", "cosmic-term"};
    return names;
}

} // namespace

PasteKeys PasteKeys::forWindowClass(const QStringList& windowClass)
{
    bool clipboardTerminal = false;
    for (const QString& name : windowClass) {
        const QString lower = name.toLower();
        // Returns at the first hit, while a clipboard match is only remembered, so the order of
        // the names does not matter: "foot" followed by "XTerm" still gives Shift+Insert.
        if (selectionTerminals().contains(lower))
            return {{Qt::Key_Shift, Qt::Key_Insert}, true, QStringLiteral("Shift + Insert")};
        // The substring test also takes terminals the table does not list, such as "my-terminal".
        clipboardTerminal = clipboardTerminal || clipboardTerminals().contains(lower) ||
                            lower.contains(QLatin1String("terminal"));
    }
    if (clipboardTerminal)
        return {{Qt::Key_Control, Qt::Key_Shift, Qt::Key_V}, false, QStringLiteral("Ctrl + Shift + V")};
    return {{Qt::Key_Control, Qt::Key_V}, false, QStringLiteral("Ctrl + V")};
}

PasteKeys PasteKeys::forFocusedWindow()
{
    return forWindowClass(Processes::focusedWindowClass());
}
