/*
 * Maps the host of a request to a published folder and the path to a file below it, then streams
 * that file to QtWebEngine. Each request goes through fileFor(), whose empty result is answered as
 * not found, just like a path that is not a regular file.
 */
#include "form/webview/cef/webengine/LocalFolderScheme.h"

#include "QsLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>
#include <QWebEngineUrlRequestJob>

LocalFolderScheme::LocalFolderScheme(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {}

void LocalFolderScheme::addFolder(const QString& host, const QString& folder)
{
    // Cleaning drops a trailing slash, which fileFor() relies on when it appends its own.
    m_folders.insert(host.toLower(), QDir::cleanPath(folder));
}

QString LocalFolderScheme::fileFor(const QUrl& url) const
{
    const auto folder = m_folders.constFind(url.host().toLower());
    if (folder == m_folders.constEnd())
        return QString();
    // The decoded path, so that %2e%2e cannot pass for a plain name.
    const QString path = url.path(QUrl::FullyDecoded);
    const QString file = QDir::cleanPath(*folder + QLatin1Char('/') + path);
    // With the folder /app/html, the path /../key.txt cleans to /app/key.txt and is refused. The
    // slash in the prefix also keeps out a sibling such as /app/html2.
    if (!file.startsWith(*folder + QLatin1Char('/')))
        return QString();
    return file;
}

void LocalFolderScheme::requestStarted(QWebEngineUrlRequestJob* job)
{
    if (job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const QString path = fileFor(job->requestUrl());
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        QLOG_WARN() << "local page not found:" << job->requestUrl().toString();
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto* file = new QFile(path);
    if (!file->open(QIODevice::ReadOnly)) {
        QLOG_WARN() << "local page unreadable:" << path << file->errorString();
        delete file;
        job->fail(QWebEngineUrlRequestJob::RequestFailed);
        return;
    }
    // The job reads the file until it is done; the file goes with it.
    connect(job, &QObject::destroyed, file, &QObject::deleteLater);
    // The type follows from the file name alone, without reading the content.
    static const QMimeDatabase mimes;
    job->reply(mimes.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().toUtf8(), file);
}
