#pragma once

#include "device/QuilletAction.h"
#include "form/setting/PointerSettingTab.h"

#include <QList>

class FormGroup;
class FormItem;
class QMenu;

// The pointer's air-mouse key settings ("飞鼠设置"): one group per function
// with its own settings. The group's front check box picks the long-press
// function ("mKey_function"); the add menu and the groups' remove buttons move
// functions in and out of the key's function list ("mKey_functions", the
// part before any ";").
class MKeyTab : public PointerSettingTab
{
    Q_OBJECT

public:
    explicit MKeyTab(QWidget* parent = nullptr);

    // Also checks the box of the stored long-press function.
    void refresh() override;

    // The group's front row; its custom data is the function number.
    FormItem* functionRow(int function) const;
    QMenu* addMenu() const { return m_addMenu; }

public slots:
    void checkBoxChoose(int state);
    // A menu action adds its function to the list, a group's button removes
    // the group's function.
    void clickFunction();
    // On: the function joins the list; off: it leaves it.
    void mkeyTab_invokeFunction(QuilletActionType messageType, QuilletFunctionFlags flags, QString msg);

private:
    FormGroup* addFunctionGroup(int function, const QString& title);
    FormItem* addGroupCombo(FormGroup* group, const QString& label, const QStringList& items,
                            const QVariantList& values, const QString& field);
    // Adds or removes the function in the list; unchanged when already so.
    void moveFunction(int function, bool in);

    QList<FormItem*> m_functionRows;
    QMenu* m_addMenu = nullptr;
};
