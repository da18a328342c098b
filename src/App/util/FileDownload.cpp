#include "util/FileDownload.h"

#include "orm/http/HttpClient.h"
#include "orm/http/HttpInterceptor.h"
#include "orm/http/RawHttpInterceptor.h"

#include "QsLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

struct FileDownload::State
{
    bool running = true;
    bool cancelled = false;
    int received = 0;
    QString staged;
};

namespace {

// Puts the staged file in the target's place in one step: at every moment the
// target is either the old file or the whole new one.
bool replace(const QString& staged, const QString& target)
{
    return std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(target).constData()) == 0;
}

} // namespace

FileDownload::FileDownload() = default;

FileDownload::~FileDownload()
{
    abort();
}

QString FileDownload::stagingPath(const QString& path)
{
    return path + QStringLiteral(".part");
}

void FileDownload::start(const QString& url, const QString& path, Progress progress, Finished finished,
                         Check check)
{
    auto state = std::make_shared<State>();
    state->staged = stagingPath(path);
    m_state = state;
    m_client = std::make_unique<HttpClient>(url);
    QDir().mkpath(QFileInfo(path).absolutePath());

    // The end arrives once, as success or failure; a cancelled transfer's end
    // is the abort's own and stays unheard.
    auto end = [state, finished, check, path](bool ok, const QString& text, int code) {
        if (state->cancelled || !state->running)
            return;
        state->running = false;
        Result result = ok ? Result::Done : Result::Failed;
        QString reason = text;
        if (ok && check && !check(state->staged)) {
            QFile::remove(state->staged);
            result = Result::Rejected;
        } else if (ok && !replace(state->staged, path)) {
            QLOG_WARN() << "downloaded file not moved into place:" << state->staged << "->" << path;
            QFile::remove(state->staged);
            result = Result::Failed;
            reason = QStringLiteral("cannot replace %1").arg(path);
            code = -1;
        }
        if (finished)
            finished(result, reason, code);
    };
    HttpRequest::attachInterceptor<HttpRequest::RawHttpInterceptor>(*m_client)
        ->success([end](const QString& text) { end(true, text, 0); })
        ->fail([end](const QString& text, int code) { end(false, text, code); });
    m_client->download(state->staged, [state, progress](int total, int chunk) {
        if (state->cancelled)
            return;
        state->received += chunk;
        if (progress)
            progress(total, state->received);
    });
}

void FileDownload::abort()
{
    if (!m_state)
        return;
    const bool wasRunning = m_state->running;
    m_state->cancelled = true;
    m_state->running = false;
    // At exit, after the application object, the network is gone already.
    if (m_client && QCoreApplication::instance())
        m_client->abort();
    m_client.reset();
    // A whole file may wait for an end that is now never heard.
    if (wasRunning)
        QFile::remove(m_state->staged);
}

bool FileDownload::isRunning() const
{
    return m_state && m_state->running;
}

int FileDownload::received() const
{
    return m_state ? m_state->received : 0;
}
