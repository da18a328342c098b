#include "util/FirmwareUpgradeHelper.h"

#include "QsLog.h"

FirmwareUpgradeHelper* FirmwareUpgradeHelper::instance()
{
    static FirmwareUpgradeHelper helper;
    return &helper;
}

void FirmwareUpgradeHelper::download()
{
    QLOG_WARN() << "下载地址为空!";
}

void FirmwareUpgradeHelper::stopDownload() {}
