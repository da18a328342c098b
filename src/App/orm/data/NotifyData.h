#pragma once

#include "orm/data/DataCore.h"

#include <QVector>

#include <functional>

// A record that tells its listeners about every change made through setValue.
class NotifyData : public DataCore
{
public:
    // Called with the field name as given to setValue, the value it had (invalid
    // when it had none) and the value given.
    using Listener =
        std::function<void(const QString& field, const QVariant& oldValue, const QVariant& newValue)>;

    NotifyData() = default;
    // Listeners belong to the object they were added to; a copy starts without.
    NotifyData(const NotifyData& other) : DataCore(other) {}
    NotifyData& operator=(const NotifyData& other)
    {
        DataCore::operator=(other);
        return *this;
    }
    ~NotifyData() override;

    using DataCore::setValue;
    // Listeners run synchronously after the write, in the caller's thread, and
    // only when the stored value changed: the given value is compared after
    // the field's conversion, so "" on a null number or "0.0" on an int
    // holding 0 is no change.
    void setValue(const QString& name, const QString& text) override;
    void setValue(const QString& name, const QVariant& value) override;

    // There is no removal: listeners live as long as the record.
    void addListener(Listener listener);

private:
    void notify(const QString& name, const QVariant& oldValue, const QVariant& newValue);

    QVector<Listener> m_listeners;
};
