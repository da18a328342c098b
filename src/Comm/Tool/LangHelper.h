#pragma once

#include "comm_global.h"

#include <QJsonObject>
#include <QString>

// The current UI-language table: texts looked up by short key, with the
// caller's default when the key is absent.
class QUILLET_COMM_EXPORT LangHelper
{
public:
    // Loads folder + lang + ".json" (folder ends with a separator); a missing file
    // or a code that is not a plain language code falls back to "en", except a
    // missing "zh" file, which leaves the table empty: the defaults are Chinese.
    static void loadLangJson(const QString& folder, const QString& lang);
    static QString getUIString(const QString& key, const QString& defaultText);

    // Letters, digits, '_' and '-', 1 to 16 characters: safe to join into a path.
    static bool isValidLangCode(const QString& lang);
    // Letters, digits, '_' and '-', 1 to maxLength characters: a name that can be
    // joined into a path as one plain file name.
    static bool isPlainName(const QString& name, int maxLength);

    LangHelper& operator=(const LangHelper&) { return *this; }
    LangHelper& operator=(LangHelper&&) noexcept { return *this; }

private:
    static QJsonObject s_langObject;
};
