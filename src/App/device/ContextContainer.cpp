/*
 * Hands a device context down a tree of binders and looks up settings through it. Binding is
 * recursive, since a child's inherited setContext binds its own children before that child's
 * refresh runs.
 */
#include "device/ContextContainer.h"

#include "config/setting/BaseSetting.h"
#include "device/DeviceContext.h"

void ContextContainer::setContext(DeviceContext* context)
{
    m_context = context;
}

QVariant ContextContainer::settingValue(const QString& name) const
{
    if (!m_context || !m_context->settings)
        return QVariant();
    return m_context->settings->getValue(name);
}

IContextBinder::~IContextBinder()
{
    delete m_children;
}

void IContextBinder::setContext(DeviceContext* context)
{
    ContextContainer::setContext(context);
    if (!m_children)
        return;
    const QVector<IContextBinder*> children = *m_children;
    for (IContextBinder* child : children) {
        child->setContext(context);
        child->refresh();
    }
}

void IContextBinder::addChildBinder(IContextBinder* child)
{
    // The new child gets no context here; the next setContext call brings it.
    if (!m_children)
        m_children = new QVector<IContextBinder*>;
    m_children->append(child);
}
