#pragma once

#include "qui/control/IZWidget.h"

// A data-bound group: records plus child editors and child containers, in
// registration order. Its records reach its child editors; a child container
// passes on only its own records, never those of its parent.
class IZContainer : public IDataContainer
{
public:
    // The base operation, then propagateDatas(replace); a null record changes nothing.
    void addData(DataCore* record, bool replace) override;
    // Stores the key, then sets it on every child container and child editor.
    void setOptionKey(const QString& key) override;
    // Refreshes every child editor, then every child container.
    void refresh() override;

    // appendDatas, then propagateDatas(replace).
    virtual void setDatas(const QVector<DataCore*>& records, bool replace);
    // Every child editor gets appendDatas(this container's records, replace);
    // every child container propagates its own records.
    virtual void propagateDatas(bool replace);
    // Every child editor drops its records (deleting those it owns), then every
    // child container does the same below it. This container's records stay.
    virtual void clearDatas();

    // The children; registering is appending here.
    QVector<IZWidget*>& widgets() { return m_widgets; }
    const QVector<IZWidget*>& widgets() const { return m_widgets; }
    QVector<IZContainer*>& containers() { return m_containers; }
    const QVector<IZContainer*>& containers() const { return m_containers; }

protected:
    IZContainer() = default;

    QVector<IZWidget*> m_widgets;
    QVector<IZContainer*> m_containers;
};
