/*
 * Builds settings rows and ties their editors to one record. A factory fills a FormItem first and
 * then hands it to bindItem(), which asks the row for its editor and puts that into m_widgets. The
 * bind functions set the record and then refresh the form, so rows are best added before binding.
 */
#include "qui/ui/FormContainer.h"

#include "config/setting/BaseSetting.h"
#include "config/setting/DeviceConfigHelper.h"
#include "device/DeviceContext.h"
#include "qui/ui/FormItem.h"

FormContainer::FormContainer(QWidget* parent) : QWidget(parent) {}

// The rows may be our children, destroyed by QWidget after the list is gone.
FormContainer::~FormContainer()
{
    // The list holds IZWidget pointers, while disconnect() needs the QObject part of the same
    // widget; the dynamic_cast crosses over to it.
    for (IZWidget* editor : qAsConst(m_widgets)) {
        if (auto* object = dynamic_cast<QObject*>(editor))
            disconnect(object, &QObject::destroyed, this, nullptr);
    }
}

BaseSetting* FormContainer::bindContext(DeviceContext* context)
{
    if (!context)
        return nullptr;
    // A context without settings keeps the earlier record bound; the form is still refreshed and
    // null is returned.
    if (context->settings)
        addData(context->settings, true);
    refresh();
    return context->settings;
}

BaseSetting* FormContainer::bindSetting(const QString& key)
{
    BaseSetting* record = DeviceConfigHelper::instance()->initDeviceSetting(key, nullptr);
    if (record)
        addData(record, true);
    refresh();
    return record;
}

FormItem* FormContainer::addCheckBoxItem(const QString& text, Qt::CheckState state, QWidget* parent,
                                         const QStringList& fields)
{
    auto* row = new FormItem(parent);
    row->setCheckBox(text, state);
    // The editor has to exist by now: bindItem() registers what the row holds at the time of the
    // call, and a row still empty would be passed over.
    bindItem(row, fields);
    return row;
}

FormItem* FormContainer::addColorComboBoxItem(const QString& label, QWidget* parent,
                                              const QStringList& fields)
{
    auto* row = new FormItem(parent);
    row->setLabel(label);
    row->addColorComboBox();
    bindItem(row, fields);
    return row;
}

FormItem* FormContainer::addComboBoxItem(const QString& label, const QStringList& items,
                                         const QVariantList& values, QWidget* parent,
                                         const QStringList& fields)
{
    auto* row = new FormItem(parent);
    row->setComboBox(label, items, values);
    bindItem(row, fields);
    return row;
}

FormItem* FormContainer::addDescribedSwitchItem(const QString& title, const QString& text, int height,
                                                QWidget* parent, const QStringList& fields)
{
    auto* row = new FormItem(parent);
    row->setDescription(title, text, height);
    row->addSwitch();
    bindItem(row, fields);
    return row;
}

FormItem* FormContainer::addSwitchItem(const QString& label, QWidget* parent, const QStringList& fields)
{
    auto* row = new FormItem(parent);
    row->setLabel(label);
    row->addSwitch();
    bindItem(row, fields);
    return row;
}

FormItem* FormContainer::createTextItem(const QString& html, QWidget* parent)
{
    auto* row = new FormItem(parent);
    row->setRichText(html, 48);
    return row;
}

// A null row, or a widget that is no FormItem, fails the cast and registers nothing. The pointer
// captured for destroyed is only compared with the list's entries, never followed, because the
// editor's own parts are already gone when that signal comes. A row bound twice is listed twice,
// and removeAll() takes out both entries.
void FormContainer::bindItem(QWidget* row, const QStringList& fields)
{
    auto* item = qobject_cast<FormItem*>(row);
    IZWidget* editor = item ? item->boundWidget() : nullptr;
    if (!editor)
        return;
    m_widgets.append(editor);
    editor->setFields(fields);
    // Rows may live under another parent and go first; a refresh must not reach them then.
    if (auto* object = dynamic_cast<QObject*>(editor))
        connect(object, &QObject::destroyed, this, [this, editor] { m_widgets.removeAll(editor); });
}
