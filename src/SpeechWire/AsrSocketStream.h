#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <mutex>
#include <QString>

#include <functional>

class QWebSocket;

// How a speech engine streams audio over one websocket, for every engine that
// does. Audio waits in a queue while the socket is not open or an opening or
// end is under way; on an open, idle socket the queue goes out oldest first,
// 40 ms apart, then the chunk. A connection of the engine's renewal age ends its
// stream at the next chunk, which waits; the chunk after the service closed
// opens a new connection (with a freshly signed URL). What waited, and an end of
// stream asked for meanwhile, goes out as soon as a connection opens; when the
// end came during a renewal, the socket reopens for it once the old one closed.
//
// The engine owns the stream, connects the socket's signals to its slots and
// hands the connection events in. Main thread only. The send lock is held by
// send, endStream and opened, the connect lock while the socket opens; always
// in that order.
class AsrSocketStream
{
public:
    // The engines' action values.
    enum Action { ToStop = 0, ToStart = 1, NoAction = 2 };

    // What the engine puts on the wire, and where it keeps its action.
    class Wire
    {
    public:
        virtual ~Wire() = default;
        // The URL to open now, signed with the stream's clock; the engine builds
        // its request on the way.
        virtual QString connectionUrl() = 0;
        virtual void sendChunk(const QByteArray& audio) = 0;
        // AIUI's end marker, the dictation's last frame.
        virtual void sendEndOfStream() = 0;
        // Seconds after which a connection is renewed.
        virtual int renewalSeconds() const = 0;
        // What a new connection resets before the queue goes out.
        virtual void connectionOpened() {}
        virtual int streamAction() const = 0;
        virtual void setStreamAction(int action) = 0;
    };

    // A socket with the origin as its Origin header, protocol version 13 and no
    // parent; the wire must outlive the stream.
    AsrSocketStream(const QString& origin, Wire* wire);
    ~AsrSocketStream();
    AsrSocketStream(const AsrSocketStream&) = delete;
    AsrSocketStream& operator=(const AsrSocketStream&) = delete;

    QWebSocket* socket() const { return m_socket; }
    bool isOpen() const;
    // Tests replace the clock that stamps connections and signs URLs.
    void setClock(std::function<QDateTime()> clock);
    QDateTime now() const { return m_clock(); }
    // Log each sending decision ("send data ...", "connectIdentifyServer",
    // "enqueue data ...").
    void setTraceSends(bool on) { m_traceSends = on; }

    // One chunk by the scheme above.
    void send(const QByteArray& audio);
    // The end of the stream now when the socket is open and idle, else once it
    // is; the action becomes ToStop either way.
    void endStream();
    // Opens the socket on a freshly signed URL; the log shows the service
    // without the query, which carries credentials and a live signature.
    void open();
    // The connection events.
    void opened();
    void closed();
    // Forgets the queued audio and a pending end.
    void clear();

    // "连接状态:%1,Socket服务信息:%2,识别模块动作:%3": the socket's state, the
    // error and the action by their key names.
    QString stateText(QAbstractSocket::SocketError error) const;

private:
    void flush();
    void enqueue(const QByteArray& audio);
    void reopenForPendingEnd();
    int action() const { return m_wire->streamAction(); }
    void setAction(int action) { m_wire->setStreamAction(action); }

    Wire* const m_wire;
    QWebSocket* const m_socket;
    std::function<QDateTime()> m_clock;
    std::mutex m_sendLock;
    std::mutex m_connectLock;
    QList<QByteArray> m_queue;
    QDateTime m_connectedAt;
    bool m_traceSends = false;
    // stop came while the socket was not open.
    bool m_endPending = false;
    // The socket reached the connected state since it last closed.
    bool m_wasOpen = false;
};
