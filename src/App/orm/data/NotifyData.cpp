/*
 * Wraps record writes with change notices: the old value is read, writeValue stores the new one,
 * and listeners are told only when it returns true.
 */
#include "orm/data/NotifyData.h"

NotifyData::~NotifyData() = default;

void NotifyData::setValue(const QString& name, const QString& text)
{
    const QVariant oldValue = getValue(name);
    // Listeners get the text as given: "007" set on an int arrives as "007", though 7 is stored.
    if (writeValue(name, text))
        notify(name, oldValue, QVariant(text));
}

void NotifyData::setValue(const QString& name, const QVariant& value)
{
    const QVariant oldValue = getValue(name);
    if (writeValue(name, value))
        notify(name, oldValue, value);
}

void NotifyData::addListener(Listener listener)
{
    m_listeners.append(std::move(listener));
}

void NotifyData::notify(const QString& name, const QVariant& oldValue, const QVariant& newValue)
{
    if (m_listeners.isEmpty())
        return;
    // A listener may add listeners; they join from the next change on.
    const QVector<Listener> listeners = m_listeners;
    for (const Listener& listener : listeners)
        listener(name, oldValue, newValue);
}
