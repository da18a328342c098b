#pragma once

#include <QVariant>

// One value of caller data carried by a widget, such as the function number of
// a form row. Empty until set.
class WithCustomData
{
public:
    const QVariant& customData() const { return m_customData; }
    void setCustomData(const QVariant& data) { m_customData = data; }

private:
    QVariant m_customData;
};
