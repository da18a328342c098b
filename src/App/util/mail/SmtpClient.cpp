/*
 * Sends mail over a TLS connection, blocking in the wait calls. The starting calls only open the
 * socket or store what is needed; the waits do the exchange, in the order connect, log in, send,
 * quit. Each wait turns its time into one deadline shared by command, writeAll and readReply, so
 * slow replies do not add up beyond it. Failures go through fail, which keeps the text for
 * errorText and returns the false that travels up.
 */
#include "util/mail/SmtpClient.h"

#include "QsLog.h"
#include "util/mail/MimeMessage.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslSocket>

#include <utility>

namespace {

constexpr qint64 kMaxLine = 4096;
constexpr int kMaxReplyLines = 200;
// Written data waits in the socket up to this much before the client waits.
constexpr qint64 kWriteBacklog = 256 * 1024;
constexpr int kQuitWaitMs = 2000;

// A line that starts with "." gets another one, so none of the message ends
// the data early; chunks always start at a line.
QByteArray dotStuffed(QByteArray lines)
{
    // "Hi\r\n.x" becomes "Hi\r\n..x". The chunk's first line has no line break before it here, so
    // it is checked separately.
    lines.replace("\n.", "\n..");
    if (lines.startsWith('.'))
        lines.prepend('.');
    return lines;
}

QString sslErrorsText(const QList<QSslError>& errors)
{
    QStringList texts;
    for (const QSslError& error : errors)
        texts << error.errorString();
    return texts.join(QStringLiteral("; "));
}

} // namespace

SmtpClient::SmtpClient(const QString& host, quint16 port) : m_host(host), m_port(port) {}

SmtpClient::~SmtpClient()
{
    if (m_socket)
        m_socket->abort();
}

void SmtpClient::setCaCertificates(const QList<QSslCertificate>& certificates)
{
    m_roots = certificates;
}

bool SmtpClient::fail(const QString& text)
{
    m_error = text;
    QLOG_WARN() << "SMTP:" << text;
    return false;
}

// Reads the roots now, so setCaCertificates has to come first. A new socket replaces any earlier
// one.
void SmtpClient::connectToHost()
{
    m_ready = m_authenticated = false;
    m_error.clear();
    m_socket = std::make_unique<QSslSocket>();
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    config.setProtocol(QSsl::TlsV1_2OrLater);
    if (!m_roots.isEmpty())
        config.setCaCertificates(m_roots);
    m_socket->setSslConfiguration(config);
    QLOG_DEBUG() << "SMTP: connecting to" << m_host << m_port;
    m_socket->connectToHostEncrypted(m_host, m_port);
}

// Takes the handshake, a 220 greeting and an accepted EHLO. m_ready is set last, so the later
// waits refuse to run after a failed start.
bool SmtpClient::waitForReadyConnected(int ms)
{
    const QDeadlineTimer deadline(ms);
    if (!m_socket)
        return fail(QStringLiteral("not connecting"));
    if (!m_socket->waitForEncrypted(int(deadline.remainingTime()))) {
        const QString ssl = sslErrorsText(m_socket->sslHandshakeErrors());
        return fail(QStringLiteral("no TLS connection to %1:%2: %3%4")
                        .arg(m_host)
                        .arg(m_port)
                        .arg(m_socket->errorString(), ssl.isEmpty() ? QString() : QStringLiteral(" (") + ssl + ')'));
    }
    Reply greeting;
    if (!readReply(greeting, deadline))
        return false;
    if (greeting.code != 220)
        return fail(QStringLiteral("greeting refused: ") + QString::fromUtf8(greeting.lines.value(0)));
    if (!command("EHLO " + ehloName(), 2, deadline))
        return false;
    m_ready = true;
    return true;
}

void SmtpClient::login(const QString& user, const QString& password)
{
    m_user = user;
    m_password = password;
}

bool SmtpClient::waitForAuthenticated(int ms)
{
    const QDeadlineTimer deadline(ms);
    if (!m_ready)
        return fail(QStringLiteral("not connected"));
    // The server asks for account and password with 3xx replies and confirms with 2xx. The chain
    // stops at the first refusal, so no password follows a refused account. The last argument
    // replaces the secret in log and error text.
    const bool ok = command("AUTH LOGIN", 3, deadline) &&
                    command(m_user.toUtf8().toBase64(), 3, deadline, "(account)") &&
                    command(m_password.toUtf8().toBase64(), 2, deadline, "(authorization code)");
    m_password.clear();
    m_authenticated = ok;
    return ok;
}

// Keeps only a pointer, so the message has to live until waitForMailSent returns.
void SmtpClient::sendMail(const MimeMessage& message)
{
    m_message = &message;
}

bool SmtpClient::waitForMailSent(int ms)
{
    const QDeadlineTimer deadline(ms);
    // Taken out at once, so each sendMail allows one attempt, successful or not.
    const MimeMessage* message = std::exchange(m_message, nullptr);
    if (!m_ready || !message)
        return fail(QStringLiteral("nothing to send or not connected"));
    if (!message->sender().isValid())
        return fail(QStringLiteral("the sender is no valid address: ") + message->sender().address);
    if (!command("MAIL FROM:<" + message->sender().address.toUtf8() + '>', 2, deadline))
        return false;
    // One invalid or refused recipient ends the whole mail before DATA, so nobody gets it.
    for (const EmailAddress& recipient : message->recipients()) {
        if (!recipient.isValid())
            return fail(QStringLiteral("a recipient is no valid address: ") + recipient.address);
        if (!command("RCPT TO:<" + recipient.address.toUtf8() + '>', 2, deadline))
            return false;
    }
    if (!command("DATA", 3, deadline))
        return false;
    // Chunks gather in the socket up to 256 KiB, then all of it is written out, which bounds the
    // memory for large attachments. A full attachment block is 512 lines of 78 bytes, 39936 in
    // all, so the seventh reaches the limit if nothing has left before.
    const bool written = message->write([this, &deadline](const QByteArray& lines) {
        m_socket->write(dotStuffed(lines));
        return m_socket->bytesToWrite() < kWriteBacklog || writeAll(QByteArray(), deadline);
    });
    if (!written)
        return false;
    // The closing dot has to stand on its own line, which holds because the message's final
    // boundary ends with CRLF.
    return command(".", 2, deadline);
}

void SmtpClient::quit()
{
    if (!m_socket)
        return;
    if (m_socket->state() == QAbstractSocket::ConnectedState && m_socket->isEncrypted()) {
        Reply reply;
        const QDeadlineTimer deadline(kQuitWaitMs);
        if (writeAll("QUIT\r\n", deadline))
            readReply(reply, deadline);
    }
    m_socket->disconnectFromHost();
    m_socket->abort();
}

// Gathers one reply: "250-first" announces another line, "250 last" or a bare "250" ends it. The
// code kept is that of the last line.
bool SmtpClient::readReply(Reply& reply, const QDeadlineTimer& deadline)
{
    reply = Reply();
    while (reply.lines.size() < kMaxReplyLines) {
        while (!m_socket->canReadLine()) {
            if (m_socket->bytesAvailable() > kMaxLine)
                return fail(QStringLiteral("the server's reply line is too long"));
            if (!m_socket->waitForReadyRead(int(deadline.remainingTime())))
                return fail(deadline.hasExpired() ? QStringLiteral("no reply in time")
                                                  : QStringLiteral("connection lost: ") + m_socket->errorString());
        }
        const QByteArray line = m_socket->readLine(kMaxLine).trimmed();
        bool number = false;
        const int code = line.left(3).toInt(&number);
        if (!number || line.size() < 3)
            return fail(QStringLiteral("not an SMTP reply: ") + QString::fromUtf8(line.left(80)));
        reply.code = code;
        reply.lines << line.mid(4);
        if (line.size() == 3 || line.at(3) != '-')
            return true;
    }
    return fail(QStringLiteral("the server's reply has too many lines"));
}

// expected is the reply code's first digit: 250 and 251 both pass for 2, 334 for 3.
bool SmtpClient::command(const QByteArray& line, int expected, const QDeadlineTimer& deadline,
                         const QByteArray& shown)
{
    QLOG_DEBUG() << "SMTP >" << (shown.isEmpty() ? line : shown);
    Reply reply;
    if (!writeAll(line + "\r\n", deadline) || !readReply(reply, deadline))
        return false;
    const QString text = QString::fromUtf8(reply.lines.value(reply.lines.size() - 1));
    QLOG_DEBUG() << "SMTP <" << reply.code << text;
    // When shown is empty, the error names the command's first 10 characters, for a sender just
    // "MAIL FROM:".
    if (reply.code / 100 != expected)
        return fail(QStringLiteral("%1 refused: %2 %3")
                        .arg(QString::fromUtf8(shown.isEmpty() ? line.left(10) : shown))
                        .arg(reply.code)
                        .arg(text));
    return true;
}

// Returns true only once the socket's buffer is empty; without bytes it just drains what is
// queued.
bool SmtpClient::writeAll(const QByteArray& bytes, const QDeadlineTimer& deadline)
{
    if (!bytes.isEmpty())
        m_socket->write(bytes);
    while (m_socket->bytesToWrite() > 0) {
        if (!m_socket->waitForBytesWritten(int(deadline.remainingTime())))
            return fail(deadline.hasExpired() ? QStringLiteral("no room to write in time")
                                              : QStringLiteral("connection lost: ") + m_socket->errorString());
    }
    return true;
}

// Needs a connected socket for the local address, so it is called after the handshake.
QByteArray SmtpClient::ehloName() const
{
    // An address literal: the host's name stays private.
    const QHostAddress local = m_socket->localAddress();
    if (local.protocol() == QAbstractSocket::IPv6Protocol)
        return "[IPv6:" + local.toString().toLatin1() + ']';
    return '[' + local.toString().toLatin1() + ']';
}
