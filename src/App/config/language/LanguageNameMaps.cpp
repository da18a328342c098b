/*
 * Maps stored language names to short codes and short codes to browser locale tags, both through
 * one lookup that returns unknown keys unchanged. The two steps can be chained: "cn_t" gives
 * "cht", which gives "zh-TW".
 */
#include "config/language/LanguageNameMaps.h"

const std::map<std::string, std::string> languageNameCodes = {
    {"cn", "zh"},       {"korean", "kor"}, {"turkish", "tr"}, {"cn_t", "cht"},
    {"japanese", "jp"}, {"german", "de"},  {"italian", "it"}, {"spanish", "spa"},
    {"thai", "th"},     {"hebrew", "he"},  {"arabic", "ara"}, {"indonesian", "id"},
};

const std::map<std::string, std::string> localeCodes = {
    {"zh", "zh-CN"}, {"cht", "zh-TW"}, {"en", "en-US"}, {"jp", "ja"}, {"kor", "ko"}, {"tr", "tr"},
    {"de", "de"},    {"th", "th"},     {"spa", "es"},   {"id", "id"}, {"he", "he"},  {"vie", "vi"},
};

namespace {

// Falling back to the key lets a value that is already a short code, such as "en", pass through
// languageCodeForName untouched.
QString lookup(const std::map<std::string, std::string>& map, const QString& key)
{
    const auto it = map.find(key.toStdString());
    return it == map.end() ? key : QString::fromStdString(it->second);
}

} // namespace

QString browserLocaleFor(const QString& code)
{
    return lookup(localeCodes, code);
}

QString languageCodeForName(const QString& name)
{
    return lookup(languageNameCodes, name);
}
