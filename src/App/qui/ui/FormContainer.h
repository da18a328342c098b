#pragma once

#include "qui/control/IZContainer.h"

#include <QStringList>
#include <QVariantList>
#include <QWidget>

class BaseSetting;
class DeviceContext;
class FormItem;

// A settings form: a widget that binds one device-settings record to every
// row registered with it. The row factories make a FormItem with the given
// parent (placing it in no layout), register its editor under the field names
// and return it. Binding a record refreshes every registered editor, which
// from then on writes each change into the record; the settings store saves
// the record's file at every change. The form never owns the record.
class FormContainer : public QWidget, public IZContainer
{
    Q_OBJECT

public:
    explicit FormContainer(QWidget* parent = nullptr);
    ~FormContainer() override;

    // The settings record of the device, bound (replacing any) and shown; null
    // for a null context, which leaves the form as it was.
    BaseSetting* bindContext(DeviceContext* context);
    // The stored record of the settings key, bound (replacing any) and shown;
    // null, with the binding left as it was, when the store has none (the
    // store logs it). The form is refreshed either way.
    BaseSetting* bindSetting(const QString& key);

    FormItem* addCheckBoxItem(const QString& text, Qt::CheckState state, QWidget* parent,
                              const QStringList& fields);
    FormItem* addColorComboBoxItem(const QString& label, QWidget* parent, const QStringList& fields);
    FormItem* addComboBoxItem(const QString& label, const QStringList& items, const QVariantList& values,
                              QWidget* parent, const QStringList& fields);
    FormItem* addDescribedSwitchItem(const QString& title, const QString& text, int height, QWidget* parent,
                                     const QStringList& fields);
    FormItem* addSwitchItem(const QString& label, QWidget* parent, const QStringList& fields);
    // A rich-text row, 48 pixels high, registered nowhere.
    static FormItem* createTextItem(const QString& html, QWidget* parent);

    // Registers the row's editor with the field names; a row without an
    // editor registers nothing. An editor that is destroyed leaves the form.
    void bindItem(QWidget* row, const QStringList& fields);
};
