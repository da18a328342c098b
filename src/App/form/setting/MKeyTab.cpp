/*
 * Builds one group of rows per key function and works from three settings fields: the function
 * list, an index into it and the chosen long-press function. A function number links the parts: it
 * is the custom data of the group's front row, the data of its menu action and, as decimal text,
 * an entry of the list. The check boxes write the chosen function, the menu and the remove buttons
 * end in moveFunction, and refresh sets the boxes from the record again. Writes need a context
 * with settings and are dropped without one.
 */
#include "form/setting/MKeyTab.h"

#include "QsLog.h"
#include "config/setting/BaseSetting.h"
#include "device/DeviceContext.h"
#include "qui/control/ZCheckBox.h"
#include "qui/ui/FormGroup.h"
#include "qui/ui/FormItem.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>

namespace {

const QString kFunctions = QStringLiteral("mKey_functions");
const QString kFunctionIndex = QStringLiteral("mKey_functionIndex");
const QString kFunction = QStringLiteral("mKey_function");

QString section(const QString& html)
{
    return QStringLiteral("<p><b>%1</b></p>").arg(html.toHtmlEscaped());
}

// Takes the part before the first semicolon and cuts it at the commas: "4,7;2" gives "4" and "7".
// Empty parts are skipped, so an empty field yields an empty list; otherwise its one empty entry
// would read as function 0 and leave a stray comma when the list is joined again.
QStringList longPressList(const QString& functions)
{
    return functions.section(QLatin1Char(';'), 0, 0).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

} // namespace

MKeyTab::MKeyTab(QWidget* parent) : PointerSettingTab(tr("飞鼠设置"), parent)
{
    addRow(createTextItem(section(tr("常用功能")), this));
    addRow(createTextItem(section(tr("长按飞鼠键")), this));

    auto* add = new FormItem(this);
    add->addButton(tr("添加"));
    // Has to exist before the first addFunctionGroup call, which adds the group's action to it.
    m_addMenu = new QMenu(add);
    add->button()->setMenu(m_addMenu);
    addRow(add);

    addFunctionGroup(ActionType_AirMouse, tr("飞鼠"));
    FormGroup* laser = addFunctionGroup(ActionType_Laser, tr("数码光"));
    addGroupCombo(laser, tr("大小"), {tr("小"), tr("中"), tr("大")}, {25, 50, 100}, QStringLiteral("mKey_cursorRadius"));
    auto* color = new FormItem(laser);
    color->setLabel(tr("颜色"));
    color->addColorComboBox();
    laser->addWidget(color);
    bindItem(color, {QStringLiteral("mKey_cursorColor")});
    FormGroup* spotlight = addFunctionGroup(ActionType_Spotlight, tr("聚光灯"));
    addGroupCombo(spotlight, tr("大小"), {tr("小"), tr("中"), tr("大")}, {100, 200, 300},
                  QStringLiteral("mKey_spotLightRadius"));
    FormGroup* magnifier = addFunctionGroup(ActionType_Magnifier, tr("放大镜"));
    const QStringList sizes = {QStringLiteral("300*200"), QStringLiteral("400*266"), QStringLiteral("600*400")};
    addGroupCombo(magnifier, tr("大小"), sizes, {sizes.at(0), sizes.at(1), sizes.at(2)},
                  QStringLiteral("mKey_magnifierSize"));
    addGroupCombo(magnifier, tr("倍数"), {QStringLiteral("1.0"), QStringLiteral("2.0"), QStringLiteral("3.0")},
                  {1.0, 2.0, 3.0}, QStringLiteral("mKey_magnifierRatio"));
    addFunctionGroup(ActionType_VoiceTyping, tr("语音打字"));
    FormGroup* search = addFunctionGroup(ActionType_VoiceSearch, tr("语音搜索"));
    search->addComboBoxRow(tr("搜索引擎"), {QStringLiteral("baidu")}, {QStringLiteral("baidu")});
}

FormGroup* MKeyTab::addFunctionGroup(int function, const QString& title)
{
    auto* group = new FormGroup(this);
    group->setTitle(title);
    auto* front = new FormItem(group);
    front->setCustomData(function);
    front->setCheckBox(title, Qt::Unchecked);
    front->addButton(tr("移除"));
    connect(front, &FormItem::frontCheckedChanged, this, &MKeyTab::checkBoxChoose);
    connect(front->button(), &QPushButton::clicked, this, &MKeyTab::clickFunction);
    group->addWidget(front);
    m_functionRows.append(front);
    // The action stays in the menu while its function is listed; moveFunction ignores a second
    // add.
    QAction* action = m_addMenu->addAction(title);
    action->setData(function);
    connect(action, &QAction::triggered, this, &MKeyTab::clickFunction);
    addRow(group);
    return group;
}

FormItem* MKeyTab::addGroupCombo(FormGroup* group, const QString& label, const QStringList& items,
                                 const QVariantList& values, const QString& field)
{
    FormItem* row = group->addComboBoxRow(label, items, values);
    // The tab's record reaches the editor: a group passes on only records of its own.
    bindItem(row, {field});
    return row;
}

FormItem* MKeyTab::functionRow(int function) const
{
    for (FormItem* row : m_functionRows) {
        if (row->customData().toInt() == function)
            return row;
    }
    return nullptr;
}

void MKeyTab::refresh()
{
    PointerSettingTab::refresh();
    const QVariant stored = settingValue(kFunction);
    if (!stored.isValid())
        return;
    int function = stored.toInt();
    if (function < 0) {
        // No function of its own: the entry of the list at the stored index.
        const QStringList list = longPressList(settingValue(kFunctions).toString());
        // Counted from 0 in the part before the semicolon: with "4,7;2", index 1 checks function
        // 7, while index 2 is out of range and leaves the boxes as they are.
        const int index = settingValue(kFunctionIndex).toInt();
        if (index < 0 || index >= list.size())
            return;
        function = list.at(index).toInt();
    }
    for (FormItem* row : qAsConst(m_functionRows))
        row->setCheckState(row->customData().toInt() == function ? Qt::Checked : Qt::Unchecked, false);
}

void MKeyTab::checkBoxChoose(int state)
{
    // Null when the slot is called directly rather than through a row's signal; such a call
    // changes nothing. Only a check goes on from here, so unchecking the other rows below cannot
    // start another round.
    auto* chosen = qobject_cast<FormItem*>(sender());
    if (!chosen || state != Qt::Checked)
        return;
    if (context() && context()->settings)
        context()->settings->setValue(kFunction, chosen->customData());
    for (FormItem* row : qAsConst(m_functionRows)) {
        if (row != chosen)
            row->setCheckState(Qt::Unchecked, false);
    }
}

void MKeyTab::clickFunction()
{
    QObject* origin = sender();
    if (auto* action = qobject_cast<QAction*>(origin)) {
        moveFunction(action->data().toInt(), true);
        return;
    }
    // A button carries no function number, so its row is found by comparing pointers.
    for (FormItem* row : qAsConst(m_functionRows)) {
        if (origin && origin == row->button()) {
            moveFunction(row->customData().toInt(), false);
            return;
        }
    }
    QLOG_ERROR() << "ERROR in MKeyTab::clickFunction - " << "没有选中的action或者button";
}

void MKeyTab::mkeyTab_invokeFunction(QuilletActionType messageType, QuilletFunctionFlags flags, QString msg)
{
    QLOG_DEBUG() << "MKeyTab::mkeyTab_invokeFunction" << messageType << flags << msg;
    // On is tested first, so a message with both flags set adds the function.
    if (flags & FunctionFlag_On)
        moveFunction(messageType, true);
    else if (flags & FunctionFlag_Off)
        moveFunction(messageType, false);
}

// Rewrites only the part before the first semicolon: from "4,7;2", adding 9 gives "4,7,9;2" and
// removing 4 gives "7;2".
void MKeyTab::moveFunction(int function, bool in)
{
    if (!context() || !context()->settings)
        return;
    const QString functions = settingValue(kFunctions).toString();
    QStringList list = longPressList(functions);
    const QString number = QString::number(function);
    // Already as asked: the record stays untouched, and an add cannot list a function twice.
    if (list.contains(number) == in)
        return;
    if (in)
        list.append(number);
    else
        list.removeAll(number);
    QString updated = list.join(QLatin1Char(','));
    // This is -1 without a semicolon. Otherwise the tail is copied from the semicolon on, so the
    // separator comes along with it.
    const int split = functions.indexOf(QLatin1Char(';'));
    if (split >= 0)
        updated += functions.mid(split);
    context()->settings->setValue(kFunctions, updated);
}
