#pragma once

#include <QColor>
#include <QString>

// Per-view browser settings, given to a view at construction and to the
// new-browser and popup callbacks.
class QCefSetting
{
public:
    QCefSetting() = default;

    // Sent as the Accept-Language of every request of the view, e.g. "zh-CN".
    void setAcceptLanguageList(const QString& languages) { m_acceptLanguageList = languages; }
    QString acceptLanguageList() const { return m_acceptLanguageList; }

    // Shown until the page paints; invalid: the browser's default.
    void setBackgroundColor(const QColor& color) { m_backgroundColor = color; }
    QColor backgroundColor() const { return m_backgroundColor; }

private:
    QString m_acceptLanguageList;
    QColor m_backgroundColor;
};
