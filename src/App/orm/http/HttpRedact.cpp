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
        QStringLiteral("salt"),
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

// Where a secret value ends: whatever it holds up to the next "&" (or blank).
bool endsSecret(QChar c, bool blanksEnd)
{
    return c == QLatin1Char('&') || (blanksEnd && c.isSpace());
}

// Where an item ends unless its value is secret: "&", the "?" before a
// query, and a blank where blanks separate words.
bool endsItem(QChar c, bool blanksEnd)
{
    return c == QLatin1Char('?') || endsSecret(c, blanksEnd);
}

bool isSecretItemName(const QString& raw)
{
    QByteArray name = raw.toUtf8();
    name.replace('+', ' ');
    return isSecretName(QUrl::fromPercentEncoding(name));
}

// The values of secret "name=value" items, wherever such items stand: a form
// text, a URL's query and fragment, free text. An item starts at the text's
// start or after "&", "?" (or a blank); its name runs to the first "=".
QString maskItems(const QString& s, bool blanksEnd)
{
    QString out;
    out.reserve(s.size());
    const int n = s.size();
    int i = 0;
    while (i < n) {
        int eq = i;
        while (eq < n && s.at(eq) != QLatin1Char('=') && !endsItem(s.at(eq), blanksEnd))
            ++eq;
        if (eq < n && s.at(eq) == QLatin1Char('=')) {
            out += s.midRef(i, eq + 1 - i);
            int end = eq + 1;
            if (isSecretItemName(s.mid(i, eq - i))) {
                while (end < n && !endsSecret(s.at(end), blanksEnd))
                    ++end;
                out += mask();
            } else {
                while (end < n && !endsItem(s.at(end), blanksEnd))
                    ++end;
                out += s.midRef(eq + 1, end - eq - 1);
            }
            i = end;
        } else {
            out += s.midRef(i, eq - i);
            i = eq;
        }
        if (i < n)
            out += s.at(i++);
    }
    return out;
}

// "scheme://user:password@host": the part before the last "@" of the
// authority, of every URL in the text.
QString maskUserInfo(const QString& s, bool blanksEnd)
{
    static const QRegularExpression scheme(QStringLiteral("[A-Za-z][A-Za-z0-9+.-]*://"));
    QString out;
    int last = 0;
    auto it = scheme.globalMatch(s);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const int hostStart = m.capturedEnd();
        if (hostStart <= last)
            continue;
        int authorityEnd = hostStart;
        while (authorityEnd < s.size() && !QStringLiteral("/?#").contains(s.at(authorityEnd)) &&
               !(blanksEnd && s.at(authorityEnd).isSpace()))
            ++authorityEnd;
        const int at = s.lastIndexOf(QLatin1Char('@'), authorityEnd - 1);
        if (at < hostStart)
            continue;
        out += s.midRef(last, hostStart - last) + mask();
        last = at;
    }
    return last == 0 ? s : out + s.midRef(last);
}

// Masking can open up what the last pass left: a masked value may have held
// the "/" that ended an authority with an "@" further on. Each further change
// takes up an "@", so the passes end.
QString maskPlain(const QString& text, bool blanksEnd)
{
    QString current = text;
    for (;;) {
        const QString next = maskItems(maskUserInfo(current, blanksEnd), blanksEnd);
        if (next == current)
            return next;
        current = next;
    }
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
    // A URL may hold blanks (a display spelling); they end nothing.
    return maskPlain(url, false);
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
        const QString masked = url(requestUrl.toString(QUrl::FullyEncoded));
        for (const QString& spelling : qAsConst(spellings)) {
            if (!spelling.isEmpty())
                result.replace(spelling, masked);
        }
    }
    return maskPlain(result, true);
}

QString message(const QString& text)
{
    return maskPlain(text, true);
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
    return maskPlain(text, true);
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
