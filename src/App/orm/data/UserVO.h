/*
 * Holds one user's data; copies are memberwise, and clone() returns an object made with new for
 * the caller to delete.
 */
#pragma once

#include "orm/data/BaseVO.h"

// The account of the logged-in user.
class UserVO : public BaseVO
{
public:
    UserVO() = default;
    UserVO(const UserVO&) = default;
    UserVO& operator=(const UserVO&) = default;
    explicit UserVO(const QJsonObject& object);

    DataCore* clone() const override;
    const MetaClass* metaClass() const override;

    QString name;
    QString phone;
    QString address;
};
