#pragma once

#include <QString>
#include <QVector>

#include <climits>

// Dot-separated decimal versions ("10.0.22000"). Parsed by hand: QVersionNumber's
// inline storage has misbehaved under this compiler's optimiser.
namespace VersionText {

// {1, 10, 0} for "1.10.0"; empty for anything else (also "1.2-beta").
inline QVector<int> parts(const QString& text)
{
    QVector<int> out;
    for (const QString& item : text.split(QLatin1Char('.'))) {
        bool ok = false;
        const int n = item.toInt(&ok);
        if (!ok || item.isEmpty() || !item.at(0).isDigit() || n < 0)
            return {};
        out << n;
    }
    return out;
}

// Missing trailing parts count as 0, so "1.2" equals "1.2.0".
inline int compare(QVector<int> a, QVector<int> b)
{
    const int n = qMax(a.size(), b.size());
    a.resize(n);
    b.resize(n);
    for (int i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

// The update services' reading, Qt's: the leading dot-separated decimal
// segments, whatever follows them ignored ({1, 2} for "1.2-beta" and "1.2.");
// empty when the text does not begin with a digit.
inline QVector<int> leadingParts(const QString& text)
{
    auto digitAt = [&text](int i) {
        return i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9');
    };
    QVector<int> out;
    int i = 0;
    while (digitAt(i)) {
        qint64 n = 0;
        while (digitAt(i) && n <= INT_MAX)
            n = n * 10 + (text.at(i++).unicode() - '0');
        if (n > INT_MAX)
            break;
        out << int(n);
        if (text.mid(i, 1) != QLatin1String(".") || !digitAt(i + 1))
            break;
        ++i;
    }
    return out;
}

// Segment by segment; when one is a prefix of the other the longer is the
// greater ("1.2.0" above "1.2").
inline int compareSegments(const QVector<int>& a, const QVector<int>& b)
{
    const int n = qMin(a.size(), b.size());
    for (int i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace VersionText
