#include "orm/http/HttpRedact.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QVector>

#include <algorithm>

namespace HttpRedact {

namespace {

// Whole names (or last words of a name) that mark a value as a secret.
const QSet<QString>& secretNames()
{
    static const QSet<QString> names = {
        QStringLiteral("password"),      QStringLiteral("passwd"),    QStringLiteral("pwd"),
        QStringLiteral("code"),          QStringLiteral("token"),     QStringLiteral("access_token"),
        QStringLiteral("refresh_token"), QStringLiteral("secret"),    QStringLiteral("key"),
        QStringLiteral("apikey"),        QStringLiteral("api_key"),   QStringLiteral("authorization"),
        QStringLiteral("sign"),          QStringLiteral("signature"), QStringLiteral("client_id"),
    };
    return names;
}

// The envelope's result codes are no secret and the log needs them.
bool isPublicName(const QString& lower)
{
    return lower == QLatin1String("resp_code") || lower == QLatin1String("error_code");
}

// What a secret reply keeps readable: the envelope's outcome and the token
// check's answer.
bool isEnvelopeName(const QString& name)
{
    static const QSet<QString> names = {
        QStringLiteral("resp_code"), QStringLiteral("resp_msg"),
        QStringLiteral("rc"),        QStringLiteral("msg"),
        QStringLiteral("status"),    QStringLiteral("active"),
        QStringLiteral("error"),     QStringLiteral("error_description"),
    };
    return names.contains(name);
}

// The last word of a name: after the last character that is no letter or
// digit, or at the last camel-case hump ("appKey" -> "key", "APIKey" -> "key").
QString lastWord(const QString& name)
{
    int start = name.size();
    while (start > 0 && name.at(start - 1).isLetterOrNumber()) {
        const QChar c = name.at(start - 1);
        --start;
        if (start > 0 && c.isUpper()) {
            const QChar before = name.at(start - 1);
            const bool hump = before.isLower() || before.isDigit();
            const bool acronymEnd =
                before.isUpper() && start + 1 < name.size() && name.at(start + 1).isLower();
            if (hump || acronymEnd)
                break;
        }
    }
    return name.mid(start).toLower();
}

// "name=value" items joined by "&", nothing else.
const QRegularExpression& formPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[^\\s=&]+=[^\\s&]*(&[^\\s=&]+=[^\\s&]*)*$"));
    return pattern;
}

// A URL in free text: a scheme, "://" and everything up to a blank or a quote.
const QRegularExpression& urlPattern()
{
    static const QRegularExpression pattern(QStringLiteral("[A-Za-z][A-Za-z0-9+.-]*://[^\\s\"'<>]+"));
    return pattern;
}

QString maskItems(const QString& items)
{
    QStringList parts = items.split(QLatin1Char('&'));
    for (QString& part : parts) {
        const int eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        QByteArray rawName = part.left(eq).toUtf8();
        rawName.replace('+', ' ');
        if (isSecretName(QUrl::fromPercentEncoding(rawName)))
            part = part.left(eq + 1) + mask();
    }
    return parts.join(QLatin1Char('&'));
}

// Index after the string token that starts at from (a '"'); the text's end
// when the string is cut off.
int stringEnd(const QString& s, int from)
{
    for (int i = from + 1; i < s.size(); ++i) {
        if (s.at(i) == QLatin1Char('\\'))
            ++i;
        else if (s.at(i) == QLatin1Char('"'))
            return i + 1;
    }
    return s.size();
}

bool endsBareToken(QChar c)
{
    return c.isSpace() || c == QLatin1Char(',') || c == QLatin1Char('}') || c == QLatin1Char(']') ||
           c == QLatin1Char(':');
}

// Index after the whole JSON value that starts at from: a string, an object or
// array with everything inside it, or a bare number or literal.
int valueEnd(const QString& s, int from)
{
    const QChar first = s.at(from);
    if (first == QLatin1Char('"'))
        return stringEnd(s, from);
    if (first != QLatin1Char('{') && first != QLatin1Char('[')) {
        int i = from;
        while (i < s.size() && !endsBareToken(s.at(i)))
            ++i;
        return i;
    }
    int depth = 0;
    for (int i = from; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('"')) {
            i = stringEnd(s, i) - 1;
        } else if (c == QLatin1Char('{') || c == QLatin1Char('[')) {
            ++depth;
        } else if (c == QLatin1Char('}') || c == QLatin1Char(']')) {
            if (--depth == 0)
                return i + 1;
        }
    }
    return s.size();
}

// The text of a complete JSON string token; false for a cut-off one.
bool decodeString(const QString& token, QString* text)
{
    QJsonParseError error;
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray("[") + token.toUtf8() + QByteArray("]"), &error);
    if (error.error != QJsonParseError::NoError || !doc.array().at(0).isString())
        return false;
    *text = doc.array().at(0).toString();
    return true;
}

QString encodeString(const QString& text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// A string value as it goes out: masked inside when it holds a JSON or form
// text or a URL, otherwise the token as it came.
QString stringValue(const QString& token)
{
    QString inner;
    if (!decodeString(token, &inner))
        return token;
    const QString masked = text(inner);
    return masked == inner ? token : encodeString(masked);
}

// Walks a JSON text, complete or cut off, without building a document (no
// recursion, so any depth is fine) and copies it with the values of secret
// members masked. Strict: every value is secret but the members of the
// envelope (the document itself is walked into).
QString maskJson(const QString& s, bool strict)
{
    struct Frame
    {
        bool object = false;
        bool expectKey = false;
        QString key; // the member whose value comes next
    };
    QVector<Frame> stack;
    QString out;
    out.reserve(s.size());
    int i = 0;
    while (i < s.size()) {
        const QChar c = s.at(i);
        Frame* top = stack.isEmpty() ? nullptr : &stack.last();
        if (c.isSpace() || c == QLatin1Char(':')) {
            out += c;
            ++i;
        } else if (c == QLatin1Char(',')) {
            if (top && top->object)
                top->expectKey = true;
            out += c;
            ++i;
        } else if (c == QLatin1Char('}') || c == QLatin1Char(']')) {
            if (top)
                stack.removeLast();
            out += c;
            ++i;
        } else if (top && top->expectKey) {
            // A member name; anything else here is copied as it stands.
            const int end = c == QLatin1Char('"') ? stringEnd(s, i) : i + 1;
            if (c == QLatin1Char('"')) {
                if (!decodeString(s.mid(i, end - i), &top->key))
                    top->key = s.mid(i + 1, end - i - 1);
                top->expectKey = false;
            }
            out += s.midRef(i, end - i);
            i = end;
        } else {
            // A value.
            bool secret = top && top->object && isSecretName(top->key);
            if (strict && top)
                secret = !top->object || !isEnvelopeName(top->key);
            if (top)
                top->key.clear();
            if (secret) {
                out += QLatin1Char('"') + mask() + QLatin1Char('"');
                i = valueEnd(s, i);
            } else if (c == QLatin1Char('{') || c == QLatin1Char('[')) {
                Frame frame;
                frame.object = c == QLatin1Char('{');
                frame.expectKey = frame.object;
                stack.append(frame);
                out += c;
                ++i;
            } else {
                const int end = qMax(valueEnd(s, i), i + 1);
                const QString token = s.mid(i, end - i);
                out += c == QLatin1Char('"') ? stringValue(token) : token;
                i = end;
            }
        }
    }
    return out;
}

QString maskUrls(const QString& text)
{
    QString result;
    int last = 0;
    auto it = urlPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        result += text.midRef(last, m.capturedStart() - last);
        result += url(m.captured());
        last = m.capturedEnd();
    }
    return last == 0 ? text : result + text.midRef(last);
}

} // namespace

QString mask()
{
    return QStringLiteral("***");
}

bool isSecretName(const QString& name)
{
    const QString lower = name.trimmed().toLower();
    if (lower.isEmpty() || isPublicName(lower))
        return false;
    return secretNames().contains(lower) || secretNames().contains(lastWord(name.trimmed()));
}

QString value(const QString& name, const QString& value)
{
    return isSecretName(name) ? mask() : value;
}

QString url(const QString& url)
{
    QString result = url;
    // "scheme://user:password@host": the part before the last "@" of the authority.
    const int schemeEnd = result.indexOf(QStringLiteral("://"));
    if (schemeEnd > 0) {
        const int hostStart = schemeEnd + 3;
        int authorityEnd = hostStart;
        while (authorityEnd < result.size() && !QStringLiteral("/?#").contains(result.at(authorityEnd)))
            ++authorityEnd;
        const int at = result.lastIndexOf(QLatin1Char('@'), authorityEnd - 1);
        if (at >= hostStart)
            result.replace(hostStart, at - hostStart, mask());
    }
    const int q = result.indexOf(QLatin1Char('?'));
    if (q < 0)
        return result;
    int end = result.indexOf(QLatin1Char('#'), q);
    if (end < 0)
        end = result.size();
    return result.left(q + 1) + maskItems(result.mid(q + 1, end - q - 1)) + result.mid(end);
}

QString message(const QString& text, const QUrl& requestUrl)
{
    QString result = text;
    if (!requestUrl.isEmpty()) {
        // Longest spelling first, so a shorter one never cuts a longer one apart.
        QStringList spellings = {requestUrl.toString(QUrl::FullyEncoded), requestUrl.toString(),
                                 requestUrl.toDisplayString()};
        spellings.removeDuplicates();
        std::sort(spellings.begin(), spellings.end(),
                  [](const QString& a, const QString& b) { return a.size() > b.size(); });
        for (const QString& spelling : qAsConst(spellings)) {
            if (!spelling.isEmpty())
                result.replace(spelling, url(requestUrl.toString(QUrl::FullyEncoded)));
        }
    }
    return maskUrls(result);
}

QString message(const QString& text)
{
    return maskUrls(text);
}

QHash<QString, QString> headers(const QHash<QString, QString>& headers)
{
    QHash<QString, QString> masked;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        masked.insert(it.key(), value(it.key(), it.value()));
    return masked;
}

QString text(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return text;
    if (trimmed.startsWith(QLatin1Char('{')) || trimmed.startsWith(QLatin1Char('[')))
        return maskJson(text, false);
    if (formPattern().match(trimmed).hasMatch())
        return maskItems(trimmed);
    return maskUrls(text);
}

QString reply(const QString& text, bool secret)
{
    if (!secret)
        return HttpRedact::text(text);
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return text;
    if (trimmed.startsWith(QLatin1Char('{')) || trimmed.startsWith(QLatin1Char('[')))
        return maskJson(text, true);
    return mask();
}

} // namespace HttpRedact
