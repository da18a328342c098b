#include "orm/http/HttpClient.h"
#include "orm/http/HttpClientPrivate.h"

#include "orm/http/HttpRedact.h"

#include "QsLog.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>

#include <memory>

using HttpRequest::IHttpInterceptor;
using namespace HttpClientDetail;

namespace {

// Where a download goes. A file is written beside the target and renamed over
// it only when every byte arrived, so a failed download leaves an existing
// target as it was and creates no file for a new one. A target that is no
// regular file (a device, a pipe) cannot be replaced and is written directly.
class DownloadTarget
{
public:
    explicit DownloadTarget(const QString& path) : m_path(path)
    {
        const QFileInfo info(path);
        if (info.exists() && !info.isFile() && !info.isDir())
            m_file = std::make_unique<QFile>(path);
        else
            m_file = std::make_unique<QSaveFile>(path);
    }

    bool open()
    {
        // Unbuffered, so a failed write shows at once and commit() cannot miss
        // the failure of a final buffer flush.
        return m_file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
    }

    // A 206 answer to a Range request continues the target: its bytes go first.
    bool continueTarget()
    {
        if (!saveFile())
            return true;
        QFile existing(m_path);
        if (!existing.exists())
            return true;
        if (!existing.open(QIODevice::ReadOnly))
            return false;
        while (!existing.atEnd()) {
            const QByteArray block = existing.read(1 << 16);
            if (block.isEmpty() || m_file->write(block) != block.size())
                return false;
        }
        return existing.error() == QFileDevice::NoError;
    }

    bool write(const QByteArray& bytes) { return m_file->write(bytes) == bytes.size(); }

    // Moves the finished file into place (or closes a direct target).
    bool commit()
    {
        if (QSaveFile* file = saveFile())
            return file->commit();
        const bool ok = m_file->flush() && m_file->error() == QFileDevice::NoError;
        m_file->close();
        return ok;
    }

    // Drops what was written; the target stays as it was.
    void discard()
    {
        if (!m_file->isOpen())
            return;
        if (QSaveFile* file = saveFile()) {
            // A save file is never closed: commit() after the cancel only
            // removes the file written beside the target.
            file->cancelWriting();
            file->commit();
        } else {
            m_file->close();
        }
    }

private:
    QSaveFile* saveFile() const { return qobject_cast<QSaveFile*>(m_file.get()); }

    QString m_path;
    std::unique_ptr<QFileDevice> m_file;
};

struct DownloadState
{
    std::unique_ptr<DownloadTarget> target;
    QString path;
    bool acceptPartial = false;
    bool started = false;
    bool writeFailed = false;
    std::function<void(int, int)> progress;

    // Before the first byte of the body: a 206 continues the existing target.
    bool begin(QNetworkReply* reply);
};

int statusOf(QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

bool isHttp(QNetworkReply* reply)
{
    const QString scheme = reply->url().scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool acceptedStatus(QNetworkReply* reply, bool acceptPartial)
{
    if (!isHttp(reply))
        return true;
    const int status = statusOf(reply);
    return status == 200 || (acceptPartial && status == 206);
}

bool DownloadState::begin(QNetworkReply* reply)
{
    if (started)
        return true;
    started = true;
    return !(isHttp(reply) && statusOf(reply) == 206) || target->continueTarget();
}

// How the download ended: the file written and moved into place, or why not.
Outcome downloadOutcome(QNetworkReply* reply, DownloadState& state)
{
    Outcome outcome;
    const int error = reply->error();
    if (!state.writeFailed &&
        (error != QNetworkReply::NoError || !acceptedStatus(reply, state.acceptPartial))) {
        outcome.code = error != QNetworkReply::NoError ? error : int(QNetworkReply::UnknownContentError);
        // Qt's error string names the whole URL, query and all.
        const QString reason = error != QNetworkReply::NoError
                                   ? HttpRedact::message(reply->errorString(), reply->url())
                                   : QStringLiteral("HTTP %1").arg(statusOf(reply));
        outcome.text = errorMessage("xzsb", "下载失败", reason);
    } else if (!state.writeFailed && state.begin(reply) && state.target->commit()) {
        outcome.text = QStringLiteral("下载完成");
    } else {
        outcome.code = -1;
        outcome.text = errorMessage("xrwjcc", "写入文件出错", state.path);
    }
    if (outcome.code != 0)
        state.target->discard();
    return outcome;
}

} // namespace

void HttpClient::download(const QString& savePath, std::function<void(int, int)> progress)
{
    auto state = std::make_shared<DownloadState>();
    state->target = std::make_unique<DownloadTarget>(savePath);
    state->path = savePath;
    state->progress = std::move(progress);
    if (!state->target->open()) {
        const QString message = errorMessage("dkwjcc", "打开文件出错", savePath);
        QLOG_DEBUG() << message;
        if (d->interceptor)
            d->interceptor->m_bound = true;
        failUnsent(d->interceptor, message);
        return;
    }

    const RequestContext context = makeContext(d);
    QNetworkRequest request = buildRequest(d, Get);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    state->acceptPartial = request.hasRawHeader("Range");
    QNetworkReply* reply = context.manager->get(request);
    d->reply = reply;
    bind(context.interceptor);
    releaseWithReply(reply, context.interceptor);
    // The written bytes go with a reply deleted under its manager.
    QObject::connect(reply, &QObject::destroyed, [state] {
        if (state->target)
            state->target->discard();
    });

    auto writeAvailable = [reply, state] {
        // After a failed write the reply is aborted and closed.
        if (state->writeFailed || !reply->isOpen())
            return;
        const QByteArray chunk = reply->readAll();
        if (chunk.isEmpty())
            return;
        // A body that is not the file (an error page, an unfollowed redirect)
        // never reaches it.
        if (!acceptedStatus(reply, state->acceptPartial))
            return;
        bool ok = false;
        int total = reply->rawHeader("Content-Length").toInt(&ok);
        if (!ok)
            total = 0;
        if (!state->begin(reply) || !state->target->write(chunk)) {
            state->writeFailed = true;
            reply->abort();
            return;
        }
        if (state->progress)
            state->progress(total, chunk.size());
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, writeAvailable, Qt::DirectConnection);

    QObject::connect(
        reply, &QNetworkReply::finished, reply,
        [context, reply, state, writeAvailable] {
            // The tail of the body can arrive with the finish, without a readyRead.
            writeAvailable();
            // The file is in place before anyone hears of it.
            const Outcome outcome = downloadOutcome(reply, *state);
            state->target.reset();
            finishRequest(context, reply, outcome);
        },
        Qt::DirectConnection);
}
