#pragma once

#include "form/webview/cef/QCefDownloadItem.h"

#include <QPointer>
#include <QWebEngineDownloadItem>

class QWidget;

// A QtWebEngine download behind the view's download-item interface. A
// download that broke off (interrupted) counts as canceled: it will not go on.
class WebEngineDownloadItem : public QCefDownloadItem
{
public:
    WebEngineDownloadItem(QWebEngineDownloadItem* item, QWidget* dialogParent);

    quint32 id() const override { return m_id; }
    QString suggestedFileName() const override { return m_suggestedName; }
    QString fullPath() const override;
    int percentComplete() const override;
    qint64 totalBytes() const override;
    qint64 receivedBytes() const override;
    bool isCanceled() const override;
    bool isComplete() const override;
    void start(const QString& path, bool showDialog) override;
    void cancel() override;

private:
    void acceptInto(const QString& path);

    QPointer<QWebEngineDownloadItem> m_item;
    QPointer<QWidget> m_dialogParent;
    quint32 m_id;
    QString m_suggestedName;
    bool m_started = false;
};
