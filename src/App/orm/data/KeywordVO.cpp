/*
 * Fills, copies and describes a command word record; its field table leaves the id and numeric
 * type plain and marks the three texts as percent-encoded.
 */
#include "orm/data/KeywordVO.h"

// The initialisers follow the members' declaration order, not the parameter order.
KeywordVO::KeywordVO(int keywordType, const QString& keyword, const QString& content,
                     const QString& keywordTypeDesc)
    : keywordType(keywordType), keywordTypeDesc(keywordTypeDesc), keyword(keyword), content(content)
{}

DataCore* KeywordVO::clone() const
{
    return new KeywordVO(*this);
}

const MetaClass* KeywordVO::metaClass() const
{
    META_CLASS_BEGIN(KeywordVO, "KeywordVO")
    META_FIELD(Meta_Field_qint64, id, "id", false)
    META_FIELD(Meta_Field_int, keywordType, "keywordType", false)
    META_FIELD(Meta_Field_QString, keywordTypeDesc, "keywordTypeDesc", true)
    META_FIELD(Meta_Field_QString, keyword, "keyword", true)
    META_FIELD(Meta_Field_QString, content, "content", true)
    META_CLASS_END()
}
