#pragma once

#include "orm/data/NotifyData.h"

// Base of the value objects: a record with a 64-bit id and the entity type "Base".
class BaseVO : public NotifyData
{
public:
    BaseVO() = default;
    BaseVO(const BaseVO&) = default;
    BaseVO& operator=(const BaseVO&) = default;

    DataCore* clone() const override;
    const MetaClass* metaClass() const override;
    QString entityType() const override;

    qint64 id = 0;
};
