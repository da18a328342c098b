/*
 * Holds three word lists in one shared object; load gives each list its file path first, because
 * the read follows at once.
 */
#include "config/HotwordKeywordStore.h"

HotwordKeywordStore* HotwordKeywordStore::instance()
{
    static HotwordKeywordStore store;
    return &store;
}

void HotwordKeywordStore::load()
{
    hotwords.setFilePath(QStringLiteral("/config/hotwords.json"));
    hotwords.load();
    keywords.setFilePath(QStringLiteral("/config/keywords.json"));
    keywords.load();
    autokeywords.setFilePath(QStringLiteral("/config/autokeywords.json"));
    autokeywords.load();
}
