#pragma once

#include "config/DataHandler.h"

// The voice-search word lists, loaded once at start-up from <appDir>/config:
// hot words (hotwords.json), the user's command words (keywords.json) and the
// command words found among the installed programs (autokeywords.json). Users
// reach the handlers directly and save a list after changing it.
class HotwordKeywordStore
{
public:
    static HotwordKeywordStore* instance();

    // Appends each file's records to its list.
    void load();

    DataHandler<HotwordVO> hotwords;
    DataHandler<KeywordVO> keywords;
    DataHandler<KeywordVO> autokeywords;

private:
    HotwordKeywordStore() = default;
    HotwordKeywordStore(const HotwordKeywordStore&) = delete;
    HotwordKeywordStore& operator=(const HotwordKeywordStore&) = delete;
};
