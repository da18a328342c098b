#include "util/FirmwareUpgradeHelper.h"

FirmwareUpgradeHelper* FirmwareUpgradeHelper::instance()
{
    static FirmwareUpgradeHelper helper;
    return &helper;
}
