#include "form/webview/DownloadManager.h"

#include "QsLog.h"
#include "form/webview/cef/QCefDownloadItem.h"

namespace {

void logItem(const char* what, const QCefDownloadItem& item)
{
    QLOG_DEBUG() << what << "\n  id: " << item.id() << "\n  name: " << item.suggestedFileName()
                 << "\n  path: " << item.fullPath() << "\n  percent: " << item.percentComplete() << "%, "
                 << item.totalBytes() << "/" << item.receivedBytes() << "\n  canceled: " << item.isCanceled()
                 << "\n  complete: " << item.isComplete();
}

} // namespace

DownloadManager& DownloadManager::instance()
{
    static DownloadManager manager;
    return manager;
}

DownloadManager::~DownloadManager()
{
    cancelAll();
}

void DownloadManager::AddNewDownloadItem(const QSharedPointer<QCefDownloadItem>& item)
{
    if (!item)
        return;
    logItem("DownloadManager::AddNewDownloadItem:", *item);
    m_items.insert(item->id(), item);
    item->start(QString(), true);
}

void DownloadManager::UpdateDownloadItem(const QSharedPointer<QCefDownloadItem>& item)
{
    if (!item)
        return;
    logItem("DownloadManager::UpdateDownloadItem:", *item);
    if (item->isCanceled() || item->isComplete())
        m_items.remove(item->id());
}

void DownloadManager::cancelAll()
{
    const auto items = m_items;
    m_items.clear();
    for (const auto& item : items)
        item->cancel();
}
