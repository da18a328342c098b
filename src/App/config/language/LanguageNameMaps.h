#pragma once

#include <QString>

#include <map>
#include <string>

// Names that older settings files store for the UI language, mapped to the short
// codes the program uses ("cn" -> "zh"). Keys compare exactly.
extern const std::map<std::string, std::string> languageNameCodes;

// Short UI-language codes mapped to the locale tags the embedded browser takes.
extern const std::map<std::string, std::string> localeCodes;

// The browser locale tag for a UI-language code; an unknown code comes back as it is.
QString browserLocaleFor(const QString& code);

// The short code for a stored UI-language name; any other value comes back as it is.
QString languageCodeForName(const QString& name);
