#pragma once

#include <QMap>
#include <QSharedPointer>

class QCefDownloadItem;

// The downloads the browser started itself (download links in pages): started
// with the browser's own save question, kept while they run, canceled at the
// end of the program.
class DownloadManager
{
public:
    static DownloadManager& instance();
    ~DownloadManager();
    DownloadManager(const DownloadManager&) = delete;
    DownloadManager& operator=(const DownloadManager&) = delete;

    // Keeps the item (replacing one with the same id) and starts it, leaving
    // the target to the browser.
    void AddNewDownloadItem(const QSharedPointer<QCefDownloadItem>& item);
    // Drops the item once it is canceled or complete.
    void UpdateDownloadItem(const QSharedPointer<QCefDownloadItem>& item);

    int count() const { return m_items.size(); }
    // Cancels and drops every item still kept (the end of the program).
    void cancelAll();

private:
    DownloadManager() = default;

    QMap<quint32, QSharedPointer<QCefDownloadItem>> m_items;
};
