/*
 * Reads the [Desktop Entry] group into a map of raw values and converts between Exec values and
 * lists of words. Reading undoes two layers in order: unescape removes the string escapes, then
 * splitExec removes quoting and field codes. Writing goes the other way, quoteArgument first and
 * escape last. The map keeps values still escaped, so decoded text comes from string or
 * localeString.
 */
#include "systems/linux/DesktopEntry.h"

#include <QFile>

bool DesktopEntry::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return parse(file.readAll());
}

bool DesktopEntry::parse(const QByteArray& bytes)
{
    m_values.clear();
    bool inGroup = false;
    bool found = false;
    const QList<QByteArray> lines = bytes.split('\n');
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith('#'))
            continue;
        if (trimmed.startsWith('[')) {
            // Each header turns the group on or off, so the keys of other groups are skipped.
            // found stays true once the group was seen, even if it holds no keys.
            inGroup = trimmed == "[Desktop Entry]";
            found = found || inGroup;
            continue;
        }
        if (!inGroup)
            continue;
        // The first = separates, so "Exec=env A=1 app" gives the key Exec and the value "env A=1
        // app". A line with no = or nothing before it is skipped.
        const int eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        const QString key = QString::fromUtf8(line.left(eq)).trimmed();
        // First occurrence wins; later duplicates are invalid anyway.
        if (!m_values.contains(key))
            m_values.insert(key, QString::fromUtf8(line.mid(eq + 1)).trimmed());
    }
    return found;
}

QString DesktopEntry::localeString(const QString& key, const QString& locale) const
{
    // For "de_DE.UTF-8" the encoding is cut off, then key[de_DE], key[de] and the plain key are
    // tried. A localized key that is present wins even when its value is empty.
    QString lang = locale;
    const int dot = lang.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        lang.truncate(dot);
    QStringList candidates;
    if (!lang.isEmpty() && lang != QLatin1String("C") && lang != QLatin1String("POSIX")) {
        candidates << lang;
        const int sep = lang.indexOf(QLatin1Char('_'));
        if (sep > 0)
            candidates << lang.left(sep);
    }
    for (const QString& c : qAsConst(candidates)) {
        const QString localized = key + QLatin1Char('[') + c + QLatin1Char(']');
        if (contains(localized))
            return string(localized);
    }
    return string(key);
}

QString DesktopEntry::unescape(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != QLatin1Char('\\') || i + 1 >= value.size()) {
            out += c;
            continue;
        }
        // Taking both characters at once keeps pairs apart: two backslashes followed by n give a
        // backslash and an n, not a line break. A lone backslash at the end was already copied
        // above.
        const QChar n = value.at(++i);
        switch (n.unicode()) {
        case 's':
            out += QLatin1Char(' ');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case '\\':
            out += QLatin1Char('\\');
            break;
        default:
            out += c;
            out += n;
            break; // not a string escape: kept for the Exec rules
        }
    }
    return out;
}

QString DesktopEntry::escape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

// Scans once, with inWord telling a started word from a gap and quoted keeping blanks inside a
// word. For example, "/opt/my app/run" --x=%% %U gives the two words /opt/my app/run and --x=%.
QStringList DesktopEntry::splitExec(const QString& exec)
{
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    for (int i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        // Field codes are expanded before the words are split, quoted or not.
        if (c == QLatin1Char('%') && i + 1 < exec.size()) {
            const QChar code = exec.at(++i);
            if (code == QLatin1Char('%'))
                word += code;
            // any other field code stands for files, URLs or icons: dropped
            inWord = true;
            continue;
        }
        if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\') && i + 1 < exec.size() &&
                       QStringLiteral("\"`$\\").contains(exec.at(i + 1))) {
                word += exec.at(++i);
            } else {
                word += c;
            }
            continue;
        }
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
            continue;
        }
        // Quotes don't end a word: a"b c"d is the single word ab cd.
        inWord = true;
        if (c == QLatin1Char('"'))
            quoted = true;
        else
            word += c;
    }
    if (inWord)
        words << word;
    // A word that was only a field code ("%U") leaves nothing behind.
    words.removeAll(QString());
    return words;
}

// Quotes a word that is empty or holds a reserved character, with a backslash before the four
// characters that stay special inside quotes: cost $5 becomes "cost \$5".
QString DesktopEntry::quoteArgument(const QString& argument, bool always)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool needs = always || argument.isEmpty();
    for (const QChar c : argument)
        needs = needs || reserved.contains(c);
    QString out;
    if (!needs) {
        out = argument;
    } else {
        out += QLatin1Char('"');
        for (const QChar c : argument) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
                c == QLatin1Char('\\'))
                out += QLatin1Char('\\');
            out += c;
        }
        out += QLatin1Char('"');
    }
    // Done for unquoted words too, since a single % would start a field code: 50% becomes 50%%,
    // which splitExec reads back as 50%.
    out.replace(QLatin1Char('%'), QLatin1String("%%"));
    return out;
}

QString DesktopEntry::execValue(const QString& program, const QStringList& arguments)
{
    QString line = quoteArgument(program, true);
    if (!arguments.isEmpty())
        line += QLatin1Char(' ') + commandLine(arguments);
    // Escaping comes last because readers undo it first. A backslash in an argument is doubled by
    // the quoting and again here, so one becomes four in the file.
    return escape(line);
}

QString DesktopEntry::commandLine(const QStringList& words)
{
    QStringList quoted;
    for (const QString& w : words)
        quoted << quoteArgument(w);
    return quoted.join(QLatin1Char(' '));
}
