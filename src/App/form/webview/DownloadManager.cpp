/*
 * Holds a shared reference to each browser download from its start until an update reports it
 * canceled or complete. The map is keyed by item id, and whatever is left in it is canceled when
 * the single instance is destroyed at program exit.
 */
#include "form/webview/DownloadManager.h"

#include "QsLog.h"
#include "form/webview/cef/QCefDownloadItem.h"

namespace {

void logItem(const char* what, const QCefDownloadItem& item)
{
    const QString text =
        QLatin1String(what) + QLatin1String("\n  id: ") + QString::number(item.id()) +
        QLatin1String("\n  name: ") + item.suggestedFileName() + QLatin1String("\n  path: ") +
        item.fullPath() + QLatin1String("\n  percent: ") + QString::number(item.percentComplete()) +
        QLatin1String("%, ") + QString::number(item.totalBytes()) + QLatin1Char('/') +
        QString::number(item.receivedBytes()) + QLatin1String("\n  canceled: ") +
        QLatin1String(item.isCanceled() ? "true" : "false") + QLatin1String("\n  complete: ") +
        QLatin1String(item.isComplete() ? "true" : "false");
    QLOG_DEBUG() << qUtf8Printable(text);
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
    // Stored before start(), so an update arriving during that call already finds the item.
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
    // The loop runs over a copy and the map is emptied first, so a cancel() that leads back to
    // UpdateDownloadItem() cannot change the container being walked.
    const auto items = m_items;
    m_items.clear();
    for (const auto& item : items)
        item->cancel();
}
