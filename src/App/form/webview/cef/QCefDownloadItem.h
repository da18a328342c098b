#pragma once

#include <QString>
#include <QtGlobal>

// One download the browser started itself (a download link in a page). Handed
// to the owning view's new-download-item and download-item-updated callbacks
// as a shared pointer; the browser keeps the transfer, this is its handle.
class QCefDownloadItem
{
public:
    virtual ~QCefDownloadItem() = default;

    virtual quint32 id() const = 0;
    virtual QString suggestedFileName() const = 0;
    // The target file; empty until start() chose it.
    virtual QString fullPath() const = 0;
    // 0..100; -1 while the total size is unknown.
    virtual int percentComplete() const = 0;
    // -1 while unknown.
    virtual qint64 totalBytes() const = 0;
    virtual qint64 receivedBytes() const = 0;
    virtual bool isCanceled() const = 0;
    virtual bool isComplete() const = 0;
    // Accepts the download into path. An empty path lets the browser choose:
    // with showDialog the user is asked (the suggested name preset; a cancelled
    // question cancels the download), else the profile's download folder.
    virtual void start(const QString& path, bool showDialog) = 0;
    virtual void cancel() = 0;
};
