#pragma once

#include <QString>
#include <QVariant>
#include <QVector>

class DeviceContext;

// Mix-in of every object that works for one device: holds that device's
// context, which it does not own.
class ContextContainer
{
public:
    ContextContainer() = default;

    virtual void setContext(DeviceContext* context);
    DeviceContext* context() const { return m_context; }
    // The named field of the bound device's settings record; invalid without a
    // context, without a record or when the record has no such field.
    QVariant settingValue(const QString& name) const;

protected:
    // Not deleted through the mix-in.
    ~ContextContainer() = default;

private:
    DeviceContext* m_context = nullptr;
};

// A container that passes its context on to child binders and asks each to
// re-read what it shows. The child list is owned, the children are not.
class IContextBinder : public ContextContainer
{
public:
    IContextBinder() = default;
    IContextBinder(const IContextBinder&) = delete;
    IContextBinder& operator=(const IContextBinder&) = delete;

    // Stores the context, then for each child in order (over a copy of the
    // list, so a child may change the list meanwhile): its setContext, then
    // its refresh.
    void setContext(DeviceContext* context) override;
    virtual void refresh() = 0;

    void addChildBinder(IContextBinder* child);
    // Null while the binder has no children.
    const QVector<IContextBinder*>* childBinders() const { return m_children; }

protected:
    ~IContextBinder();

private:
    QVector<IContextBinder*>* m_children = nullptr;
};
