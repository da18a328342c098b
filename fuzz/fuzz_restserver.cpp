// The local REST server as a client on this machine reaches it: the bytes of
// one HTTP request (request line, query string, headers, any body) sent to
// the real server on 127.0.0.1, whose published routes are the bridge's Query
// routes serving a connected voice mouse. The main thread serves the handed-
// over calls while the answer is awaited.
//
// Every "%PORT%" in the input becomes the port served, so seeds can name the
// server's own Host and Origin.
#include "FuzzDevice.h"
#include "FuzzSupport.h"

#include "config/Configurations.h"
#include "systems/fake/FakeInputSimulator.h"
#include "util/RestServerHelper.h"
#include "util/restserver/RestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

Fuzz::CurrentMouse* g_device = nullptr;

// Sends the request and reads until the server closes, serving the main
// thread's events meanwhile. The library takes a client that closed its
// sending side for gone and may drop the rest of its answer, so only bytes
// without a header end (no answer but an error can come) are followed by a
// close; after anything else the client waits until the server has been
// silent for a while. Empty when no answer came.
QByteArray exchange(int port, const QByteArray& request)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    FUZZ_CHECK(fd >= 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    FUZZ_CHECK(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

    const bool closeSending = !request.contains("\r\n\r\n") && !request.contains("\n\n");
    QByteArray answer;
    int sent = 0;
    bool closedSending = false;
    QElapsedTimer silence;
    silence.start();
    while (silence.elapsed() < 300) {
        if (sent < request.size()) {
            const ssize_t n = ::send(fd, request.constData() + sent,
                                     static_cast<size_t>(request.size() - sent), MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<int>(n);
                silence.restart();
            } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                break;
            }
        } else if (closeSending && !closedSending) {
            ::shutdown(fd, SHUT_WR);
            closedSending = true;
        }
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, 1) > 0) {
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                break;
            if (n > 0) {
                answer.append(buffer, static_cast<int>(n));
                silence.restart();
            }
        }
        // The handler runs here; a call waiting for it keeps the clock still.
        if (Server::RestServer::Waiting() > 0)
            silence.restart();
        QCoreApplication::processEvents();
    }
    ::close(fd);
    return answer;
}

// What a 200 carries: the OPTIONS answer, or the route's result as the text
// of "data".
void checkBody(const QByteArray& body)
{
    QJsonParseError error{};
    const QJsonObject reply = QJsonDocument::fromJson(body, &error).object();
    FUZZ_CHECK(error.error == QJsonParseError::NoError);
    if (reply.contains(QStringLiteral("success")))
        return;
    const QJsonObject result =
        QJsonDocument::fromJson(reply.value(QStringLiteral("data")).toString().toUtf8(), &error).object();
    FUZZ_CHECK(error.error == QJsonParseError::NoError);
    FUZZ_CHECK(result.value(QStringLiteral("code")).isDouble());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::init();
    registerDeviceMetaTypes();
    Configurations::instance().load();
    Configurations::instance().restServerPort = 0;
    static FakeInputSimulator simulator;
    setInputSimulator(&simulator);
    static Fuzz::CurrentMouse device;
    g_device = &device;
    RestServerHelper::instance()->start();
    FUZZ_CHECK(Server::RestServer::IsStarted());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int port = Server::RestServer::Port();
    QByteArray request = Fuzz::bytes(data, size);
    request.replace("%PORT%", QByteArray::number(port));
    g_device->freshSettings();

    const QByteArray answer = exchange(port, request);
    // A request the library could not read may get no answer at all.
    if (answer.isEmpty())
        return 0;
    FUZZ_CHECK(answer.startsWith("HTTP/1.1 "));
    const int status = answer.mid(9, 3).toInt();
    FUZZ_CHECK(status >= 200 && status < 600);
    const int end = answer.indexOf("\r\n\r\n");
    FUZZ_CHECK(end > 0);
    if (status == 200)
        checkBody(answer.mid(end + 4));
    // Every request has left the main thread's queue.
    FUZZ_CHECK(Server::RestServer::Waiting() == 0);
    return 0;
}
