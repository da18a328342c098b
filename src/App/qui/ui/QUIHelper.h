#pragma once

#include <QString>

#include <functional>

class BaseClient;
class QJsonObject;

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

    // --- UI language packs (QUIHelper_lang.cpp) ------------------------------------------
    // The backend lists its packs with an md5 each; a pack is fetched when its md5
    // differs from the stored one or the language is not stored yet. Requests
    // return at once; replies arrive in the main thread and only change files.

    // The application packs (<appDir>/config/language/<code>.json), once at start.
    static void requestAppLanguages();
    static void requestAppLanguage(const QString& code, const QString& name, const QString& md5);
    // The web-UI packs of a device model, merged into the pages' local.js by the
    // LanguageWorker; uuid is the BLE service (empty for HID devices).
    static void requestH5Languages(int vid, int pid, int model, const QString& uuid);
    static void requestH5Language(int vid, int pid, int model, const QString& code, const QString& name,
                                  const QString& md5, const QString& uuid);
    // Writes one application pack, indented; reloads the UI texts when it is the
    // current UI language. False, writing nothing, for an empty pack.
    static bool writeLanguageFile(const QString& code, const QJsonObject& pack, const QString& path);
    // The application list app_languages.json, or the built-in "zh" and "en"
    // entries (empty md5) when it is missing, empty or not JSON.
    static QString appLanguagesJson();
    // The client record of the language requests: no base URL, no token.
    static BaseClient* languageClient();
};
