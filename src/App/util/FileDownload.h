#pragma once

#include <QString>

#include <functional>
#include <memory>

class HttpClient;

// One running download of the update services: the client kept for abort,
// the bytes received so far, and one end reported once. The file arrives
// beside its target (stagingPath) and replaces the target only once it is
// whole and, when a check is given, has passed it: a failed, refused or
// stopped download leaves an existing target as it was. After abort() the
// transfer's own end is never reported.
class FileDownload
{
public:
    enum class Result
    {
        Done,     // the checked file is at its target
        Failed,   // the transfer or the file failed: the client's text and code
        Rejected, // every byte arrived, the check refused them; nothing was kept
    };
    // total is the announced size (0 when unknown), received the running sum.
    using Progress = std::function<void(int total, int received)>;
    using Finished = std::function<void(Result result, const QString& text, int code)>;
    // Whether the whole file at stagedPath may become the target.
    using Check = std::function<bool(const QString& stagedPath)>;

    FileDownload();
    ~FileDownload();
    FileDownload(const FileDownload&) = delete;
    FileDownload& operator=(const FileDownload&) = delete;

    // Starts fetching url for path (its folder is created). Replaces nothing
    // while one runs: the caller checks isRunning() first.
    void start(const QString& url, const QString& path, Progress progress, Finished finished,
               Check check = nullptr);
    // Stops the transfer and drops what arrived; nothing more is reported.
    void abort();

    bool isRunning() const;
    int received() const;

    // Where the file waits for its check: beside the target.
    static QString stagingPath(const QString& path);

private:
    struct State;
    std::unique_ptr<HttpClient> m_client;
    std::shared_ptr<State> m_state;
};
