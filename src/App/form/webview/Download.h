#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QSaveFile>
#include <QString>

class CefViewWidget;
class QNetworkAccessManager;

// The file downloader of one web view: fetches a document or archive a page
// asked for into the path the user chose, with one GET (redirects followed),
// and reports on the view's download signals. The target is written through a
// temporary file and replaced only when the whole file arrived with status
// 200, so a failed download leaves an existing file as it was.
class Download : public QObject
{
    Q_OBJECT

public:
    Download(QObject* parent, CefViewWidget* view);
    ~Download() override;

    // The target; a path without a suffix gets "." + suffix.
    void setFileLocation(const QString& path, const QString& suffix);
    // Starts fetching address into the target: downloadStart, then
    // downloadUpdate per received piece, then downloadStop or downloadError.
    // Does nothing (false) for an empty address or while a download runs; an
    // address that is not http or https fails at once.
    bool startDownload(const QString& address);
    bool isBusy() const { return m_busy; }

    QString fileName() const { return m_fileName; }
    // Size of the target after the last download ended, 0 when it does not exist.
    qint64 storedSize() const { return m_storedSize; }

private slots:
    void onFinishedRequest();
    void onReadyRead();
    void onError(QNetworkReply::NetworkError error);

private:
    int statusOf() const;
    bool openTarget();
    void fail(const QString& error);
    void discardTarget();
    void dropReply();
    void finish();

    QNetworkAccessManager* m_manager;
    QNetworkReply* m_reply = nullptr;
    int m_fileSize = 0;
    qint64 m_received = 0;
    qint64 m_storedSize = 0;
    QString m_fileName;
    QString m_urlText;
    bool m_busy = false;
    QSaveFile m_file;
    CefViewWidget* m_view;
};
