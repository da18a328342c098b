#pragma once

#include <QString>

#include <functional>
#include <memory>

class HttpClient;

// One running download of the update services: the client kept for abort,
// the bytes received so far, and one end reported once. After abort() the
// transfer's own end is never reported.
class FileDownload
{
public:
    // total is the announced size (0 when unknown), received the running sum.
    using Progress = std::function<void(int total, int received)>;
    // ok when every byte is in the file; else the client's error text and code.
    using Finished = std::function<void(bool ok, const QString& text, int code)>;

    FileDownload();
    ~FileDownload();
    FileDownload(const FileDownload&) = delete;
    FileDownload& operator=(const FileDownload&) = delete;

    // Starts fetching url into path (its folder is created). Replaces nothing
    // while one runs: the caller checks isRunning() first.
    void start(const QString& url, const QString& path, Progress progress, Finished finished);
    // Stops the transfer; nothing more is reported for it.
    void abort();

    bool isRunning() const;
    int received() const;

private:
    struct State;
    std::unique_ptr<HttpClient> m_client;
    std::shared_ptr<State> m_state;
};
