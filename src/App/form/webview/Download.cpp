/*
 * Fetches one http or https address into a file through QSaveFile. startDownload() sends the GET,
 * and from then on the reply's signals drive the work: pieces are written as they arrive, and the
 * finished signal decides between commit and failure. Both endings pass through finish(), which
 * drops the reply and clears m_busy before the closing signal goes out. A null m_reply therefore
 * means that no reply is being handled, and the slots test it before using it.
 */
#include "form/webview/Download.h"

#include "QsLog.h"
#include "form/webview/CefViewWidget.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>

#include <climits>

Download::Download(QObject* parent, CefViewWidget* view)
    : QObject(parent), m_manager(new QNetworkAccessManager), m_view(view)
{}

Download::~Download()
{
    // The reply goes first: it is disconnected before its abort, so no slot runs on a
    // half-destroyed object. The manager has no parent and is deleted here.
    dropReply();
    discardTarget();
    delete m_manager;
}

void Download::setFileLocation(const QString& path, const QString& suffix)
{
    QString target = path;
    // "report" with suffix "pdf" becomes "report.pdf", while "report.txt" keeps its own suffix.
    if (QFileInfo(target).suffix().isEmpty())
        target += QLatin1Char('.') + suffix;
    QLOG_INFO() << "setFileLocation: " << target;
    m_fileName = target;
}

bool Download::startDownload(const QString& address)
{
    m_urlText = address;
    if (address.isEmpty() || m_busy) {
        QLOG_WARN() << "download not started:" << (m_busy ? "another one runs" : "no address");
        return false;
    }
    // Set before downloadStart, so a slot that calls startDownload() again gets false.
    m_busy = true;
    m_fileSize = 0;
    m_received = 0;
    emit m_view->downloadStart(m_fileName, m_fileSize);
    QLOG_INFO() << "fileName = " << m_fileName;

    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        // The result is still true, because downloadStart went out and downloadError now ends it.
        fail(QStringLiteral("not an http or https address: ") + address);
        return true;
    }
    QNetworkRequest request(url);
    // Redirects are followed, but never from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_reply = m_manager->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &Download::onReadyRead);
    connect(m_reply, &QNetworkReply::errorOccurred, this, &Download::onError);
    connect(m_reply, &QNetworkReply::finished, this, &Download::onFinishedRequest);
    return true;
}

int Download::statusOf() const
{
    return m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
}

bool Download::openTarget()
{
    if (m_file.isOpen())
        return true;
    m_file.setFileName(m_fileName);
    if (!m_file.open(QIODevice::WriteOnly)) {
        fail(QStringLiteral("cannot write %1: %2").arg(m_fileName, m_file.errorString()));
        return false;
    }
    QLOG_INFO() << "Create Download File" << m_fileName;
    bool ok = false;
    const qlonglong length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
    // 0 stands for an unknown size: a missing length, or one above INT_MAX such as 3000000000,
    // also turns off the completeness check at the end.
    m_fileSize = ok && length > 0 && length <= INT_MAX ? int(length) : 0;
    QLOG_INFO() << "m_fileSize = " << m_fileSize;
    return true;
}

void Download::onReadyRead()
{
    // Only the data of a 200 answer is the file: an error page is not.
    if (!m_reply || statusOf() != 200)
        return;
    if (!openTarget())
        return;
    const QByteArray bytes = m_reply->readAll();
    if (m_file.write(bytes) != bytes.size()) {
        fail(QStringLiteral("cannot write %1: %2").arg(m_fileName, m_file.errorString()));
        return;
    }
    m_received += bytes.size();
    QLOG_DEBUG() << "downloaded:" << m_received << ", total:" << m_fileSize;
    emit m_view->downloadUpdate(m_fileName, m_fileSize, int(qMin<qint64>(m_received, INT_MAX)));
}

void Download::onError(QNetworkReply::NetworkError error)
{
    // The download ends when the reply finishes, right after this.
    QLOG_WARN() << "error:" << error << (m_reply ? m_reply->errorString() : QString());
}

void Download::onFinishedRequest()
{
    if (!m_reply)
        return;
    const int status = statusOf();
    QLOG_INFO() << "statusCode=" << status;
    if (m_reply->error() != QNetworkReply::NoError) {
        fail(m_reply->errorString());
        return;
    }
    if (status != 200) {
        fail(QStringLiteral("the server answered %1 %2")
                 .arg(status)
                 .arg(m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()));
        return;
    }
    onReadyRead();                 // what is left
    if (!m_reply || !openTarget()) // failed meanwhile, or an empty file
        return;
    // With 1000 bytes announced and 900 received this fails before the commit, so the target is
    // not replaced.
    if (m_fileSize > 0 && m_received != m_fileSize) {
        fail(QStringLiteral("incomplete download: %1 of %2 bytes").arg(m_received).arg(m_fileSize));
        return;
    }
    if (!m_file.commit()) {
        fail(QStringLiteral("cannot write %1: %2").arg(m_fileName, m_file.errorString()));
        return;
    }
    QLOG_INFO() << "download finished!";
    // finish() comes after the commit, to measure the new file, and before the signal, so a slot
    // may start the next download.
    finish();
    emit m_view->downloadStop();
}

void Download::fail(const QString& error)
{
    QLOG_ERROR() << "error:" << error;
    discardTarget();
    finish();
    emit m_view->downloadError(error);
}

void Download::discardTarget()
{
    if (!m_file.isOpen())
        return;
    // The temporary file goes; the target stays as it was.
    m_file.cancelWriting();
    // After cancelWriting() this publishes nothing; it closes the file and removes the temporary
    // one, so m_file can be opened again.
    m_file.commit();
}

void Download::dropReply()
{
    if (!m_reply)
        return;
    // abort() emits finished, which would bring onFinishedRequest() back in. deleteLater() is
    // needed because this can run inside one of the reply's own signals.
    disconnect(m_reply, nullptr, this, nullptr);
    m_reply->abort();
    m_reply->deleteLater();
    m_reply = nullptr;
}

void Download::finish()
{
    dropReply();
    const QFileInfo stored(m_fileName);
    m_storedSize = stored.exists() ? stored.size() : 0;
    m_busy = false;
}
