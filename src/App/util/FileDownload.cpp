#include "util/FileDownload.h"

#include "orm/http/HttpClient.h"
#include "orm/http/HttpInterceptor.h"
#include "orm/http/RawHttpInterceptor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

struct FileDownload::State
{
    bool running = true;
    bool cancelled = false;
    int received = 0;
};

FileDownload::FileDownload() = default;

FileDownload::~FileDownload()
{
    abort();
}

void FileDownload::start(const QString& url, const QString& path, Progress progress, Finished finished)
{
    auto state = std::make_shared<State>();
    m_state = state;
    m_client = std::make_unique<HttpClient>(url);
    QDir().mkpath(QFileInfo(path).absolutePath());

    // The end arrives once, as success or failure; a cancelled transfer's end
    // is the abort's own and stays unheard.
    auto end = [state, finished](bool ok, const QString& text, int code) {
        if (state->cancelled || !state->running)
            return;
        state->running = false;
        if (finished)
            finished(ok, text, code);
    };
    HttpRequest::attachInterceptor<HttpRequest::RawHttpInterceptor>(*m_client)
        ->success([end](const QString& text) { end(true, text, 0); })
        ->fail([end](const QString& text, int code) { end(false, text, code); });
    m_client->download(path, [state, progress](int total, int chunk) {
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
    m_state->cancelled = true;
    m_state->running = false;
    // At exit, after the application object, the network is gone already.
    if (m_client && QCoreApplication::instance())
        m_client->abort();
    m_client.reset();
}

bool FileDownload::isRunning() const
{
    return m_state && m_state->running;
}

int FileDownload::received() const
{
    return m_state ? m_state->received : 0;
}
