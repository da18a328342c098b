#include "form/floating/GetwordTranslateImpl.h"

#include "QsLog.h"

GetwordTranslateImpl* GetwordTranslateImpl::instance()
{
    static GetwordTranslateImpl service;
    return &service;
}

void GetwordTranslateImpl::start(DeviceContext* context)
{
    m_context = context;
}

void GetwordTranslateImpl::stop()
{
    m_context = nullptr;
    QLOG_DEBUG() << "GetwordTranslate::stop()";
}
