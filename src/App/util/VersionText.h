#pragma once

#include <QString>
#include <QVector>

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

} // namespace VersionText
