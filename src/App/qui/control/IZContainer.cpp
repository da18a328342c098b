/*
 * Passes records, option keys, refreshes and clearing down a tree of groups and editors. The calls
 * recurse through m_containers, so a group must never be registered beneath itself.
 */
#include "qui/control/IZContainer.h"

void IZContainer::addData(DataCore* record, bool replace)
{
    // The base ignores null too, but returning here also skips the propagation.
    if (!record)
        return;
    IDataContainer::addData(record, replace);
    propagateDatas(replace);
}

void IZContainer::setOptionKey(const QString& key)
{
    IDataContainer::setOptionKey(key);
    for (IZContainer* container : m_containers)
        container->setOptionKey(key);
    for (IZWidget* widget : m_widgets)
        widget->setOptionKey(key);
}

void IZContainer::refresh()
{
    for (IZWidget* widget : m_widgets)
        widget->refresh();
    for (IZContainer* container : m_containers)
        container->refresh();
}

void IZContainer::setDatas(const QVector<DataCore*>& records, bool replace)
{
    appendDatas(records, replace);
    propagateDatas(replace);
}

void IZContainer::propagateDatas(bool replace)
{
    // Each editor keeps its own list, so a later change to m_datas reaches it only through another
    // propagation.
    for (IZWidget* widget : m_widgets)
        widget->appendDatas(m_datas, replace);
    for (IZContainer* container : m_containers)
        container->propagateDatas(replace);
}

void IZContainer::clearDatas()
{
    for (IZWidget* widget : m_widgets)
        widget->clearData();
    for (IZContainer* container : m_containers)
        container->clearDatas();
}
