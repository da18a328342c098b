#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QFile;

// One mailbox: an address with an optional display name.
struct EmailAddress
{
    QString address;
    QString name;

    // A plain mail address: one "@" with text on both sides, no blank, control
    // character or angle bracket, so it goes into an SMTP command and a header
    // as it is.
    bool isValid() const;
    // The header form: the display name (an encoded word when it is not plain
    // ASCII) and "<address>".
    QByteArray toHeader() const;
};

// Receives the message text as it is made, always in whole CRLF lines; false
// stops the writing.
using MimeSink = std::function<bool(const QByteArray& lines)>;

// One body part of a multipart message.
class MimePart
{
public:
    virtual ~MimePart() = default;
    // The delimiter line, the part's headers and its encoded content; nothing
    // at all for a part that has nothing to send.
    virtual bool write(const MimeSink& sink, const QByteArray& delimiter) const = 0;
};

// A text/plain part in UTF-8, quoted-printable, the text as given (line
// breaks become CRLF).
class MimeText : public MimePart
{
public:
    explicit MimeText(const QString& text) : m_text(text) {}
    bool write(const MimeSink& sink, const QByteArray& delimiter) const override;

private:
    QString m_text;
};

// A file, read while the message is written and sent as Base64, named after
// the file. A file that cannot be read then is left out with a warning.
class MimeAttachment : public MimePart
{
public:
    // The file is not opened by the caller; the part opens and closes it.
    explicit MimeAttachment(std::unique_ptr<QFile> file);
    ~MimeAttachment() override;
    bool write(const MimeSink& sink, const QByteArray& delimiter) const override;

private:
    std::unique_ptr<QFile> m_file;
};

// A multipart/mixed message: sender, To recipients, subject and the parts in
// the order added. Header texts never carry a line break: CR, LF and other
// control characters become blanks.
class MimeMessage
{
public:
    MimeMessage();
    ~MimeMessage();

    void setSender(const EmailAddress& sender) { m_sender = sender; }
    void addRecipient(const EmailAddress& recipient) { m_recipients << recipient; }
    void setSubject(const QString& subject) { m_subject = subject; }
    void addPart(std::unique_ptr<MimePart> part);

    const EmailAddress& sender() const { return m_sender; }
    const QList<EmailAddress>& recipients() const { return m_recipients; }

    // The whole message (headers, then the parts between boundaries).
    bool write(const MimeSink& sink) const;
    QByteArray toBytes() const;

    // RFC 2047 encoded words (UTF-8, Base64) folded onto continuation lines,
    // or the text itself when it is short plain ASCII; line breaks are gone
    // either way.
    static QByteArray encodeHeaderText(const QString& text);
    // Quoted-printable of the UTF-8 text, CRLF line breaks, lines of at most
    // 76 characters.
    static QByteArray quotedPrintable(const QString& text);

private:
    EmailAddress m_sender;
    QList<EmailAddress> m_recipients;
    QString m_subject;
    std::vector<std::unique_ptr<MimePart>> m_parts;
    QByteArray m_boundary;
};
