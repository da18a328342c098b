#pragma once

#include "orm/data/BaseVO.h"

// One voice-search command word and the program, file or web address it opens.
class KeywordVO : public BaseVO
{
public:
    KeywordVO() = default;
    KeywordVO(const KeywordVO&) = default;
    KeywordVO& operator=(const KeywordVO&) = default;
    // Note the order: word, target, then the description.
    KeywordVO(int keywordType, const QString& keyword, const QString& content,
              const QString& keywordTypeDesc);

    DataCore* clone() const override;
    const MetaClass* metaClass() const override;

    int keywordType = 0;
    QString keywordTypeDesc;
    QString keyword;
    QString content;
};
