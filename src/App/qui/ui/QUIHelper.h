#pragma once

#include <QString>

#include <functional>

// Static UI helpers of the widget kit: the locale codec, the application style
// sheet and palette, the Qt translator, JSON files, and the modal message boxes.
// Main thread only (they touch the application and its widgets).
class QUIHelper
{
public:
    // With true, every local 8-bit conversion becomes UTF-8; false changes nothing.
    static void setUtf8Codec(bool on);
    // Reads the sheet file (up to a NUL byte, as UTF-8) and makes it the
    // application's style sheet. A pseudo rule "QPalette{background:#rrggbb;}"
    // in it sets the application palette from that colour. A file that cannot
    // be opened changes nothing.
    static void setStyle(const QString& qssFile);
    // Installs ":/resource/translations/<language>.qm" in place of the
    // translator installed before; a language without such a resource keeps it.
    static void setTranslator(const QString& language);
    // The file's JSON re-indented; "" when it is missing, unreadable or not JSON.
    static QString readJsonText(const QString& path);

    // A modal QUIMessageBox (0 message, 1 confirm, 2 error) over the main window,
    // frameless, no countdown; returns exec()'s result: 16384 for OK, 65536 for
    // Cancel or the close button.
    static int showMessageBox(const QString& text, int type);
    // showMessageBox(text, 1): 16384 when the user confirmed.
    static int showConfirmBox(const QString& text);

    // Where message boxes go. Tests and headless runs install a handler that
    // answers at once; an empty handler restores the modal box.
    using MessageBoxHandler = std::function<int(const QString& text, int type)>;
    static void setMessageBoxHandler(MessageBoxHandler handler);
};
