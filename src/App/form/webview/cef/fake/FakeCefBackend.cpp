/*
 * Records what a view asks of its page and raises page events through the same report methods a
 * real backend uses, without loading anything.
 */
#include "form/webview/cef/fake/FakeCefBackend.h"

FakeCefBackend::FakeCefBackend(QCefView* view) : CefBackend(view) {}

FakeCefBackend* FakeCefBackend::of(const QCefView* view)
{
    return view ? dynamic_cast<FakeCefBackend*>(view->backend()) : nullptr;
}

void FakeCefBackend::navigate(const QUrl& url)
{
    // The address changes at once, but no load signal follows; a test raises those itself.
    m_url = url.toString();
    m_navigations << m_url;
}

bool FakeCefBackend::runScript(const QString& code, int context)
{
    Q_UNUSED(context)
    if (m_scriptHandler)
        return m_scriptHandler(code);
    m_scripts << code;
    return true;
}

qint64 FakeCefBackend::raiseQuery(const QString& request, const QString& frameUrl)
{
    const qint64 id = m_nextQuery++;
    // Only a null address means the current one; an empty but non-null string is passed on. A slot
    // may have answered before the id is returned.
    reportQuery(id, 0, frameUrl.isNull() ? m_url : frameUrl, request);
    return id;
}

QCefView* FakeCefBackend::raiseNewBrowser(const QString& url, QCefView::CefWindowOpenDisposition disposition)
{
    QCefSetting settings;
    return reportNewBrowser(0, url, QString(), disposition, QRect(), settings);
}

bool FakeCefBackend::raiseNewPopup(const QString& url, QCefSetting* settings)
{
    QCefSetting own;
    QCefSetting& used = settings ? *settings : own;
    QString name;
    QRect rect;
    bool noJs = false;
    return reportNewPopup(0, url, name, QCefView::CefWindowOpenDispositionNewPopup, rect, used, noJs);
}
