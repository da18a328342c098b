/*
 * Maps the 64-bit id as the one JSON field of a plain value object.
 */
#include "orm/data/BaseVO.h"

DataCore* BaseVO::clone() const
{
    return new BaseVO(*this);
}

const MetaClass* BaseVO::metaClass() const {
    META_CLASS_BEGIN(BaseVO, "BaseVO") META_FIELD(Meta_Field_qint64, id, "id", false) META_CLASS_END()}

QString BaseVO::entityType() const
{
    return QStringLiteral("Base");
}
