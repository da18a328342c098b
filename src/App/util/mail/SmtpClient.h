#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QSslCertificate>
#include <QString>

#include <memory>

class MimeMessage;
class QSslSocket;

// A small SMTP client over TLS from the first byte (implicit TLS, as on port
// 465): EHLO, AUTH LOGIN, MAIL, RCPT and DATA with dot-stuffing. It blocks the
// calling thread; each step starts with its call and is carried out by the
// wait that follows, within that wait's time.
//
// The server's certificate must lead to a trusted root (the system's, or the
// given ones in their place) and name the host. The password never reaches
// the log.
class SmtpClient
{
public:
    SmtpClient(const QString& host, quint16 port);
    ~SmtpClient();
    SmtpClient(const SmtpClient&) = delete;
    SmtpClient& operator=(const SmtpClient&) = delete;

    // Roots trusted in place of the system's; empty: the system's.
    void setCaCertificates(const QList<QSslCertificate>& certificates);

    // TLS handshake, the server's greeting and EHLO.
    void connectToHost();
    bool waitForReadyConnected(int ms);
    // AUTH LOGIN with the account and its password.
    void login(const QString& user, const QString& password);
    bool waitForAuthenticated(int ms);
    // MAIL FROM the sender, RCPT TO every recipient, DATA with the message.
    void sendMail(const MimeMessage& message);
    bool waitForMailSent(int ms);
    // QUIT, without waiting for more than a moment, and the connection closed.
    void quit();

    // What made the last wait fail.
    QString errorText() const { return m_error; }

    struct Reply
    {
        int code = 0;
        QList<QByteArray> lines;
    };

private:
    bool fail(const QString& text);
    bool readReply(Reply& reply, const QDeadlineTimer& deadline);
    // One command line; shown is what the log gets in its place.
    bool command(const QByteArray& line, int expected, const QDeadlineTimer& deadline,
                 const QByteArray& shown = QByteArray());
    bool writeAll(const QByteArray& bytes, const QDeadlineTimer& deadline);
    QByteArray ehloName() const;

    QString m_host;
    quint16 m_port;
    QList<QSslCertificate> m_roots;
    std::unique_ptr<QSslSocket> m_socket;
    QString m_user;
    QString m_password;
    const MimeMessage* m_message = nullptr;
    QString m_error;
    bool m_ready = false;
    bool m_authenticated = false;
};
