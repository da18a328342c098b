/*
 * Lets the view drive a QtWebEngine download that may be deleted at any time: the guarded m_item
 * then turns null and the queries fall back to fixed answers. The id and suggested name are copied
 * at construction, so they outlive it. start() accepts or cancels the request, and m_started, set
 * just before accept(), shapes what fullPath() and isCanceled() report.
 */
#include "form/webview/cef/webengine/WebEngineDownloadItem.h"

#include "QsLog.h"
#include "form/webview/SaveFileQuestion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QWidget>

WebEngineDownloadItem::WebEngineDownloadItem(QWebEngineDownloadItem* item, QWidget* dialogParent)
    : m_item(item), m_dialogParent(dialogParent), m_id(item->id()), m_suggestedName(item->suggestedFileName())
{}

QString WebEngineDownloadItem::fullPath() const
{
    // Before acceptance the directory and name are still open to change, so no path is reported.
    if (!m_item || !m_started)
        return QString();
    return m_item->downloadDirectory() + QLatin1Char('/') + m_item->downloadFileName();
}

int WebEngineDownloadItem::percentComplete() const
{
    const qint64 total = totalBytes();
    // An unknown or zero size gives -1 and keeps the division valid; 1 of 3 bytes gives 33,
    // rounded down.
    if (total <= 0)
        return -1;
    return int(receivedBytes() * 100 / total);
}

qint64 WebEngineDownloadItem::totalBytes() const
{
    return m_item ? m_item->totalBytes() : -1;
}

qint64 WebEngineDownloadItem::receivedBytes() const
{
    return m_item ? m_item->receivedBytes() : 0;
}

bool WebEngineDownloadItem::isCanceled() const
{
    // With the item gone, a download never accepted counts as canceled; an accepted one reports
    // neither canceled nor complete.
    if (!m_item)
        return !m_started;
    const auto state = m_item->state();
    return state == QWebEngineDownloadItem::DownloadCancelled ||
           state == QWebEngineDownloadItem::DownloadInterrupted;
}

bool WebEngineDownloadItem::isComplete() const
{
    return m_item && m_item->state() == QWebEngineDownloadItem::DownloadCompleted;
}

void WebEngineDownloadItem::start(const QString& path, bool showDialog)
{
    // QtWebEngine takes a new directory or name only before acceptance, so a repeated start() does
    // nothing.
    if (!m_item || m_item->state() != QWebEngineDownloadItem::DownloadRequested)
        return;
    if (!path.isEmpty()) {
        acceptInto(path);
        return;
    }
    if (!showDialog) {
        m_started = true;
        m_item->accept();
        return;
    }
    const QString start = m_item->downloadDirectory() + QLatin1Char('/') + m_suggestedName;
    const QString chosen = SaveFileQuestion::ask(
        m_dialogParent, QCoreApplication::translate("CefViewWidget", "Save File"), start);
    if (!m_item)
        return; // went away while the user chose
    if (chosen.isEmpty()) {
        QLOG_DEBUG() << "download not saved:" << m_suggestedName;
        m_item->cancel();
        return;
    }
    acceptInto(chosen);
}

void WebEngineDownloadItem::acceptInto(const QString& path)
{
    const QFileInfo target(path);
    // The path is split in two: "/tmp/a/../b.txt" gives the directory "/tmp" and the name "b.txt".
    m_item->setDownloadDirectory(QDir::cleanPath(target.absolutePath()));
    m_item->setDownloadFileName(target.fileName());
    m_started = true;
    m_item->accept();
}

void WebEngineDownloadItem::cancel()
{
    // Nothing to end once it ended: this may run after the browser is gone.
    if (m_item && (m_item->state() == QWebEngineDownloadItem::DownloadRequested ||
                   m_item->state() == QWebEngineDownloadItem::DownloadInProgress))
        m_item->cancel();
}
