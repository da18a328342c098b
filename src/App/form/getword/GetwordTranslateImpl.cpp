/*
 * Keeps the on/off state of selected-text translation in the bound context: start ignores a null
 * device, and stop clears the context that isCapturing tests.
 */
#include "form/getword/GetwordTranslateImpl.h"

#include "QsLog.h"

GetwordTranslateImpl* GetwordTranslateImpl::instance()
{
    static GetwordTranslateImpl service;
    return &service;
}

void GetwordTranslateImpl::start(DeviceContext* context)
{
    if (!context)
        return;
    QLOG_INFO() << "selected-text translation on (no text capture on this system yet)";
    setContext(context);
}

void GetwordTranslateImpl::stop()
{
    setContext(nullptr);
    QLOG_DEBUG() << "GetwordTranslate::stop()";
}
