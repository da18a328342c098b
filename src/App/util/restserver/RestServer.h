#pragma once

#include "util/restserver/RestTypes.h"

#include <QByteArrayList>
#include <QMap>
#include <QString>

#include <memory>

namespace Server {

// One published path and the handlers of the methods it answers.
class Resource
{
public:
    void setPath(const QString& path) { m_path = path; }
    QString path() const { return m_path; }
    // Only the server's allowed methods are ever called.
    void setMethodHandler(const QByteArray& method, MethodHandler handler);
    MethodHandler handler(const QByteArray& method) const { return m_handlers.value(method); }
    QByteArrayList methods() const { return m_handlers.keys(); }

private:
    QString m_path;
    QMap<QByteArray, MethodHandler> m_handlers;
};

// The local HTTP server (cpp-httplib underneath): listens on 127.0.0.1 only
// and serves the resources added to it. Requests that another page or host
// may have made (LoopbackGuard) get 403; unknown paths 404; methods other
// than GET and OPTIONS, or that the resource lacks, 405. The server's
// listening thread hands each connection to the main thread (the application
// object's) with what has come of the request; the main thread reads the
// rest as it arrives, runs the handler and sends the answer, never waiting
// for a client. A handler that takes long keeps only its own caller waiting.
// A connection that the main thread does not take up within the wait, or that
// is still open while the server stops, gets 503. All calls come from the
// main thread.
class RestServer
{
public:
    static const QByteArrayList& allowedMethods();

    // A resource with the path of an earlier one replaces it.
    static bool AddResource(const std::shared_ptr<Resource>& resource);
    // Starts serving on the port (0: a free one, see Port) and returns;
    // waitSeconds is how long a request waits for the main thread to take it
    // up (a handler that has started is waited for). False when the port
    // cannot be had or the server runs already.
    static bool Start(int port, int waitSeconds);
    // Answers every request still waiting with 503, then stops serving; false
    // when it was not running.
    static bool Stop();
    static bool IsStarted();
    // The port served; 0 when stopped.
    static int Port();
    // Requests waiting for the main thread to take them up now.
    static int Waiting();

    // How long a client may take to send its request, and to take its answer.
    static constexpr int ReadTimeoutMs = 5000;
    static constexpr int WriteTimeoutMs = 5000;
};

} // namespace Server
