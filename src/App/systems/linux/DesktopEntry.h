#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// The [Desktop Entry] group of an XDG desktop entry file: reading, the string
// escapes, and the quoting rules of the Exec key.
class DesktopEntry
{
public:
    // False when the file cannot be read or has no [Desktop Entry] group.
    bool load(const QString& path);
    bool parse(const QByteArray& bytes);

    // The raw value of a key ("Name", "Name[de]"), empty when absent.
    QString value(const QString& key) const { return m_values.value(key); }
    bool contains(const QString& key) const { return m_values.contains(key); }
    // A string value with its escapes (\s \n \t \r \\) decoded.
    QString string(const QString& key) const { return unescape(value(key)); }
    // The value for the locale ("zh_CN": Name[zh_CN], then Name[zh], then Name).
    QString localeString(const QString& key, const QString& locale) const;
    bool boolean(const QString& key) const { return value(key).trimmed() == QLatin1String("true"); }

    // The Exec value split into program and arguments, field codes dropped.
    QStringList execArguments() const { return splitExec(string(QStringLiteral("Exec"))); }

    static QString unescape(const QString& value);
    static QString escape(const QString& text);
    // After string escapes are undone: quoted and plain words, field codes
    // (%f, %U...) dropped and %% read as %.
    static QStringList splitExec(const QString& exec);
    // One argument as the Exec key wants it; always is for quoting a word even
    // without reserved characters. The result still needs escape().
    static QString quoteArgument(const QString& argument, bool always = false);
    // A whole Exec value, escapes included: the program always quoted.
    static QString execValue(const QString& program, const QStringList& arguments);
    // The words as one command line in the Exec quoting, without the string
    // escapes: splitExec gives the words back. Quoted only where needed.
    static QString commandLine(const QStringList& words);

private:
    QMap<QString, QString> m_values;
};
