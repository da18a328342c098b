#pragma once

#include "orm/data/BaseVO.h"

// One hot word of the speech engines' word list.
class HotwordVO : public BaseVO
{
public:
    HotwordVO() = default;
    HotwordVO(const HotwordVO&) = default;
    HotwordVO& operator=(const HotwordVO&) = default;

    DataCore* clone() const override;
    const MetaClass* metaClass() const override;

    int index = -1;
    QString hotword;
};
