#pragma once

// Finds the UI-text keys that the program's sources hand to LangHelper, so a
// test can check that the shipped language file carries each of them.
//
// Two forms are found:
// - a call getUIString("key", ...) with a literal key (plain, QStringLiteral,
//   QLatin1String, QString::fromLatin1 or QString::fromUtf8);
// - a literal that looks like a key ("wsb", "i18n_voice_search") followed by a
//   literal with Chinese text: the key and default of a table row or of a
//   helper that passes both to getUIString ({"rjsz", "软件设置", ...},
//   ui("net_err", QStringLiteral("网络错误"))).
// The second form is not a key when it is the context and text of a
// translation (translate, QT_TRANSLATE_NOOP) or a route and its description
// (add("apiList", "...", ...)). Comments are left out.

#include <QRegularExpression>
#include <QString>
#include <QVector>

namespace UiTextScan {

struct KeyUse
{
    QString key;
    QString defaultText; // empty when the default is no literal
    int line = 0;
};

// The source with its comments blanked out (line breaks kept, string and
// character literals untouched).
inline QString withoutComments(const QString& source)
{
    QString out;
    out.reserve(source.size());
    enum State { Code, String, Char } state = Code;
    for (int i = 0; i < source.size(); ++i) {
        const QChar c = source.at(i);
        const QChar next = i + 1 < source.size() ? source.at(i + 1) : QChar();
        if (state == Code) {
            if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
                while (i < source.size() && source.at(i) != QLatin1Char('\n'))
                    ++i;
                if (i < source.size())
                    out += QLatin1Char('\n');
                continue;
            }
            if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
                i += 2;
                while (i < source.size() && !(source.at(i) == QLatin1Char('*') && i + 1 < source.size() &&
                                              source.at(i + 1) == QLatin1Char('/'))) {
                    if (source.at(i) == QLatin1Char('\n'))
                        out += QLatin1Char('\n');
                    ++i;
                }
                ++i;
                continue;
            }
            if (c == QLatin1Char('"'))
                state = String;
            else if (c == QLatin1Char('\''))
                state = Char;
            out += c;
            continue;
        }
        out += c;
        if (c == QLatin1Char('\\') && i + 1 < source.size()) {
            out += source.at(++i);
        } else if (c == QLatin1Char('\n') || (state == String && c == QLatin1Char('"')) ||
                   (state == Char && c == QLatin1Char('\''))) {
            state = Code;
        }
    }
    return out;
}

inline bool hasHan(const QString& text)
{
    static const QRegularExpression han(QStringLiteral("[\\x{3400}-\\x{9FFF}\\x{F900}-\\x{FAFF}]"));
    return han.match(text).hasMatch();
}

inline QVector<KeyUse> keyUses(const QString& source)
{
    static const QString literal = QStringLiteral("\"((?:[^\"\\\\\\n]|\\\\.)*)\"");
    static const QString wrap = QStringLiteral(
        "(?:(?:QStringLiteral|QLatin1String|QString::fromLatin1|QString::fromUtf8)\\s*\\(\\s*)?");
    static const QRegularExpression direct(QStringLiteral("getUIString\\s*\\(\\s*") + wrap + literal);
    static const QRegularExpression nextArgument(QStringLiteral("\\s*\\)?\\s*,\\s*") + wrap + literal);
    static const QRegularExpression pair(
        QStringLiteral("(?<![A-Za-z0-9_\"])\"([A-Za-z][A-Za-z0-9_\\-]*)\"\\s*\\)?\\s*,\\s*") + wrap +
        literal);
    static const QRegularExpression notAKey(
        QStringLiteral("(?:translate|QT_TRANSLATE_NOOP3?|\\badd)\\s*\\(\\s*$"));

    const QString code = withoutComments(source);
    const auto lineAt = [&code](int offset) { return code.leftRef(offset).count(QLatin1Char('\n')) + 1; };
    QVector<KeyUse> uses;
    auto calls = direct.globalMatch(code);
    while (calls.hasNext()) {
        const QRegularExpressionMatch call = calls.next();
        const QRegularExpressionMatch fallback =
            nextArgument.match(code, call.capturedEnd(), QRegularExpression::NormalMatch,
                               QRegularExpression::AnchoredMatchOption);
        uses.append({call.captured(1), fallback.hasMatch() ? fallback.captured(1) : QString(),
                     lineAt(call.capturedStart())});
    }
    auto pairs = pair.globalMatch(code);
    while (pairs.hasNext()) {
        const QRegularExpressionMatch match = pairs.next();
        if (!hasHan(match.captured(2)))
            continue;
        const int from = qMax(0, match.capturedStart() - 300);
        if (notAKey.match(code.mid(from, match.capturedStart() - from)).hasMatch())
            continue;
        uses.append({match.captured(1), match.captured(2), lineAt(match.capturedStart())});
    }
    return uses;
}

} // namespace UiTextScan
