#pragma once

#include "logic/businessLogic/cefProxy/CefResult.h"

#include <QJsonArray>
#include <QMap>
#include <QString>
#include <QVariant>

// The routes of the voice-search page: the user's command words (keyword
// list) and the installed programs that voice search may start by name
// (auto-keyword list), both lists of HotwordKeywordStore. One global instance
// registers them while globals are made. A change that cannot be written to
// its file is answered with code 1 and leaves the list as it was.
class Handle_VoiceSearch
{
public:
    using Params = QMap<QString, QVariant>;

    Handle_VoiceSearch();

    CefResult getKeyWords(Params* params) const;
    CefResult addKeyWord(Params* params);
    CefResult editKeyWord(Params* params);
    CefResult deleteKeyWord(Params* params);

    CefResult installedAppList() const;
    CefResult checkedIconBox(Params* params);
    CefResult updateUIState() const;
    CefResult detectedAppList();

    // Adds a command word, or replaces the values of the record of
    // currentKeywordId, which goes back to 0. Keyword and content are stored
    // trimmed. 0 when the list was saved, 1 when the save failed (nothing changed).
    int saveKeyword(int keywordType, const QString& keywordTypeDesc, const QString& keyword,
                    const QString& content);
    // One entry per command word, in list order.
    void keywordList(QJsonArray& array) const;
    // One entry per picked program, in list order.
    void autoKeywordList(QJsonArray& array) const;
    // The page's label of a keyword type: program or file for 0, web site else.
    static QString keywordTypeName(int keywordType);
    // Standard Base64 of a PNG of the file's icon: the shell's icon for an
    // executable file, else the image file scaled to 64 x 64; "" when no
    // image could be made.
    static QString fileIcon(const QString& path);

    // 0 except while "voiceSearch/editKeyWord" replaces this record.
    qint64 currentKeywordId = 0;
};
