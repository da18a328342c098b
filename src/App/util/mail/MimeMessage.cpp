/*
 * Builds a MIME mail as CRLF lines handed to a sink. MimeMessage::write makes the header block,
 * lets each part write itself behind the delimiter line it is given, and closes with the final
 * boundary. Each part ends with a line break, so the next delimiter starts on a line of its own. A
 * sink that returns false ends the writing, and that false goes back to the caller.
 */
#include "util/mail/MimeMessage.h"

#include "QsLog.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUrl>

namespace {

const QByteArray kCrlf = QByteArrayLiteral("\r\n");
// 57 bytes make one 76-character Base64 line.
constexpr int kBase64LineBytes = 57;
constexpr int kReadLines = 512;
// An encoded word is at most 75 characters: 12 of frame, 60 of Base64.
constexpr int kWordBytes = 45;
constexpr int kQpLineLength = 76;

// Blanks in place of every control character, CR and LF among them.
QString withoutControls(const QString& text)
{
    QString clean = text;
    for (QChar& c : clean) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char(' ');
    }
    return clean;
}

bool isPlainAscii(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    }
    return true;
}

// Splits the text into encoded words on folded lines. Characters gather in chunk until the next
// one would pass 45 bytes: 11 emoji of 4 bytes make 44, the twelfth would make 48 and starts a new
// word. A character's bytes thus stay in one word, and each word decodes alone.
QByteArray encodedWords(const QString& text)
{
    QList<QByteArray> words;
    QByteArray chunk;
    for (int i = 0; i < text.size(); ++i) {
        // A surrogate pair stays in one word.
        const int length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray bytes = text.mid(i, length).toUtf8();
        i += length - 1;
        if (chunk.size() + bytes.size() > kWordBytes) {
            words << chunk;
            chunk.clear();
        }
        chunk += bytes;
    }
    if (!chunk.isEmpty())
        words << chunk;
    QByteArray out;
    for (const QByteArray& word : words) {
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + word.toBase64() + "?=";
    }
    return out;
}

// A header parameter: name="value" for plain ASCII, else the RFC 2231 form.
QByteArray parameter(const char* name, const QString& value)
{
    // A quote or backslash also takes the percent form, so the quoted form needs no escaping.
    // ä.log gives name*=UTF-8''%C3%A4.log.
    if (isPlainAscii(value) && !value.contains(QLatin1Char('"')) && !value.contains(QLatin1Char('\\')))
        return QByteArray(name) + "=\"" + value.toLatin1() + '"';
    return QByteArray(name) + "*=UTF-8''" + QUrl::toPercentEncoding(value);
}

QByteArray randomHex(int bytes)
{
    QByteArray raw(bytes, '\0');
    for (char& c : raw)
        c = static_cast<char>(QRandomGenerator::global()->bounded(256));
    return raw.toHex();
}

} // namespace

bool EmailAddress::isValid() const
{
    const int at = address.indexOf(QLatin1Char('@'));
    // at <= 0 covers both a missing "@" (-1) and nothing before it (0); a second "@" shows as a
    // different last index.
    if (at <= 0 || at != address.lastIndexOf(QLatin1Char('@')) || at == address.size() - 1)
        return false;
    for (const QChar c : address) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F || c == QLatin1Char('<') || c == QLatin1Char('>'))
            return false;
    }
    return true;
}

QByteArray EmailAddress::toHeader() const
{
    const QByteArray mailbox = '<' + address.toUtf8() + '>';
    const QString clean = withoutControls(name).trimmed();
    if (clean.isEmpty())
        return mailbox;
    // A plain name holding "=?" is encoded too, or a mail reader could take it for an encoded
    // word.
    if (!isPlainAscii(clean) || clean.contains(QLatin1String("=?")))
        return encodedWords(clean) + ' ' + mailbox;
    QByteArray quoted = clean.toLatin1();
    // Backslashes first: the other way round, those put before the quotes would be doubled
    // themselves.
    quoted.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + quoted + "\" " + mailbox;
}

bool MimeText::write(const MimeSink& sink, const QByteArray& delimiter) const
{
    return sink(delimiter + "Content-Type: text/plain; charset=utf-8\r\n"
                            "Content-Transfer-Encoding: quoted-printable\r\n\r\n") &&
           sink(MimeMessage::quotedPrintable(m_text));
}

MimeAttachment::MimeAttachment(std::unique_ptr<QFile> file) : m_file(std::move(file)) {}

MimeAttachment::~MimeAttachment() = default;

bool MimeAttachment::write(const MimeSink& sink, const QByteArray& delimiter) const
{
    // Opened before anything is sent, so an unreadable file leaves no part headers behind; true
    // lets the rest of the message go on.
    if (!m_file->open(QIODevice::ReadOnly)) {
        QLOG_WARN() << "mail: the attachment cannot be read, left out:" << m_file->fileName()
                    << m_file->errorString();
        return true;
    }
    // A log file still being written is sent as far as it was at this point.
    const qint64 size = m_file->size();
    const QString name = QFileInfo(m_file->fileName()).fileName();
    bool ok = sink(delimiter + "Content-Type: application/octet-stream; " + parameter("name", name) +
                   "\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; " +
                   parameter("filename", name) + "\r\n\r\n");
    qint64 done = 0;
    while (ok && done < size) {
        // Reads at most 57 * 512 = 29184 bytes at a time: a file of 30000 bytes gives that block
        // and one of 816.
        const QByteArray block = m_file->read(qMin<qint64>(kBase64LineBytes * kReadLines, size - done));
        if (block.isEmpty())
            break;
        done += block.size();
        QByteArray lines;
        for (int i = 0; i < block.size(); i += kBase64LineBytes)
            lines += block.mid(i, kBase64LineBytes).toBase64() + kCrlf;
        ok = sink(lines);
    }
    m_file->close();
    return ok;
}

// Neither content encoding used here produces "=_": in quoted-printable "=" comes before a hex
// digit or a line break, in Base64 before another "=" or a line break. So the boundary cannot turn
// up in a part's content.
MimeMessage::MimeMessage() : m_boundary("=_corvane_" + randomHex(12)) {}

MimeMessage::~MimeMessage() = default;

void MimeMessage::addPart(std::unique_ptr<MimePart> part)
{
    m_parts.push_back(std::move(part));
}

bool MimeMessage::write(const MimeSink& sink) const
{
    QByteArray head;
    head += "From: " + m_sender.toHeader() + kCrlf;
    QByteArray to;
    // Each further recipient goes on a continuation line, whose leading blank keeps it in the To
    // header.
    for (const EmailAddress& recipient : m_recipients)
        to += (to.isEmpty() ? "" : ",\r\n ") + recipient.toHeader();
    head += "To: " + to + kCrlf;
    head += "Subject: " + encodeHeaderText(m_subject) + kCrlf;
    head += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + kCrlf;
    const QString domain = m_sender.address.section(QLatin1Char('@'), 1);
    head += "Message-ID: <" + randomHex(16) + '@' + withoutControls(domain).toUtf8() + '>' + kCrlf;
    head += "MIME-Version: 1.0\r\n";
    head += "Content-Type: multipart/mixed; boundary=\"" + m_boundary + "\"\r\n\r\n";
    if (!sink(head))
        return false;
    const QByteArray delimiter = "--" + m_boundary + kCrlf;
    for (const auto& part : m_parts) {
        if (!part->write(sink, delimiter))
            return false;
    }
    return sink("--" + m_boundary + "--\r\n");
}

QByteArray MimeMessage::toBytes() const
{
    QByteArray out;
    write([&out](const QByteArray& lines) {
        out += lines;
        return true;
    });
    return out;
}

QByteArray MimeMessage::encodeHeaderText(const QString& text)
{
    const QString clean = withoutControls(text);
    // Over 60 characters even plain text is encoded, since the folding is done by encodedWords.
    if (isPlainAscii(clean) && clean.size() <= 60 && !clean.contains(QLatin1String("=?")))
        return clean.toLatin1();
    return encodedWords(clean);
}

QByteArray MimeMessage::quotedPrintable(const QString& text)
{
    QString normalized = text;
    // CRLF goes first, otherwise its CR and LF would count as two line breaks.
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    const QStringList lines = normalized.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QByteArray bytes = line.toUtf8();
        int column = 0;
        for (int i = 0; i < bytes.size(); ++i) {
            const auto b = static_cast<unsigned char>(bytes.at(i));
            const bool last = i == bytes.size() - 1;
            QByteArray token;
            // A blank or tab that ends a line becomes =20 or =09, because trailing blanks may be
            // stripped on the way; "=" itself becomes =3D.
            if ((b >= 33 && b <= 126 && b != '=') || ((b == ' ' || b == '\t') && !last))
                token = QByteArray(1, static_cast<char>(b));
            else
                token = QByteArray(1, '=') + hex[b >> 4] + hex[b & 15];
            // Room for the soft break's "=".
            if (column + token.size() > kQpLineLength - 1) {
                // At column 73 a three-character token would reach 76 and leave no room for the
                // "=", so the line breaks first; a token is never split.
                out += "=\r\n";
                column = 0;
            }
            out += token;
            column += token.size();
        }
        out += kCrlf;
    }
    return out;
}
