/*
 * Maps the account's four fields, none percent-encoded, and builds a user straight from JSON.
 */
#include "orm/data/UserVO.h"

UserVO::UserVO(const QJsonObject& object)
{
    // In the constructor body, virtual calls already reach UserVO's own metaClass().
    fromJson(object);
}

DataCore* UserVO::clone() const
{
    return new UserVO(*this);
}

const MetaClass* UserVO::metaClass() const
{
    META_CLASS_BEGIN(UserVO, "UserVO")
    META_FIELD(Meta_Field_qint64, id, "id", false)
    META_FIELD(Meta_Field_QString, name, "name", false)
    META_FIELD(Meta_Field_QString, phone, "phone", false)
    META_FIELD(Meta_Field_QString, address, "address", false)
    META_CLASS_END()
}
