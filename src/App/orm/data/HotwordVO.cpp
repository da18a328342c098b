/*
 * Describes a hot word to the field table, with the word and its index marked as percent-encoded.
 */
#include "orm/data/HotwordVO.h"

DataCore* HotwordVO::clone() const
{
    return new HotwordVO(*this);
}

const MetaClass* HotwordVO::metaClass() const
{
    META_CLASS_BEGIN(HotwordVO, "HotwordVO")
    META_FIELD(Meta_Field_qint64, id, "id", false)
    META_FIELD(Meta_Field_QString, hotword, "hotword", true)
    META_FIELD(Meta_Field_int, index, "index", true)
    META_CLASS_END()
}
