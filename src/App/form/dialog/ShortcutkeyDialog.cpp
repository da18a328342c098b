/*
 * Shows a key-capturing line edit with OK and Cancel, and saves the captured combination to the
 * settings of the current device. Each capture reaches on_sigKeyChange(), which keeps it in three
 * members; nothing is stored until accept() runs. accept() then tests for a capture, a device with
 * settings and the needed fields, and turns into a rejection if one is absent. The caller can
 * therefore read from the dialog result whether the settings were written.
 */
#include "form/dialog/ShortcutkeyDialog.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "config/setting/BaseSetting.h"
#include "device/DeviceContext.h"
#include "qui/control/KeyLineEdit.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// The fields accept() looks for before it writes. The names are repeated in its setValue() calls,
// so both places must change together.
const char* const kShortcutFields[] = {"mKey_shortcut_modifiers", "mKey_shortcut_key", "mKey_shortcut_Str"};

// Minimum and maximum width are both 75, which fixes the width; the height may settle between 23
// and 30 to suit the font.
QPushButton* formButton(QWidget* parent, const char* name)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    b->setMinimumSize(75, 23);
    b->setMaximumSize(75, 30);
    QFont font = b->font();
    font.setPointSize(9);
    b->setFont(font);
    return b;
}

} // namespace

// Holds plain pointers to widgets that their Qt parents own. They are unset until setupUi() fills
// them, so it must run before anything else uses the form.
struct ShortcutkeyDialog::Form
{
    QVBoxLayout* verticalLayout;
    QWidget* widget_2;
    QVBoxLayout* verticalLayout_2;
    KeyLineEdit* leShortcut;
    QWidget* widget;
    QHBoxLayout* horizontalLayout;
    QPushButton* pbOk;
    QPushButton* pbCancel;

    void setupUi(QDialog* dialog)
    {
        dialog->resize(400, 300);
        verticalLayout = new QVBoxLayout(dialog);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        widget_2 = new QWidget(dialog);
        widget_2->setObjectName(QStringLiteral("widget_2"));
        widget_2->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        widget_2->setMaximumHeight(80);
        verticalLayout_2 = new QVBoxLayout(widget_2);
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        leShortcut = new KeyLineEdit(widget_2);
        leShortcut->setObjectName(QStringLiteral("leShortcut"));
        leShortcut->setMinimumHeight(30);
        leShortcut->setStyleSheet(QStringLiteral("color:#000000"));
        verticalLayout_2->addWidget(leShortcut);
        verticalLayout->addWidget(widget_2);
        widget = new QWidget(dialog);
        widget->setObjectName(QStringLiteral("widget"));
        widget->setMaximumHeight(40);
        horizontalLayout = new QHBoxLayout(widget);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setContentsMargins(3, 3, 3, 3);
        // The expanding spacer stands before the buttons and pushes them to the right edge.
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        pbOk = formButton(widget, "pbOk");
        pbCancel = formButton(widget, "pbCancel");
        horizontalLayout->addWidget(pbOk);
        horizontalLayout->addWidget(pbCancel);
        verticalLayout->addWidget(widget);

        // These texts are only the first setting: the constructor replaces all three with those
        // from LangHelper.
        dialog->setWindowTitle(QCoreApplication::translate("ShortcutkeyDialog", "快捷键设置"));
        pbOk->setText(QCoreApplication::translate("ShortcutkeyDialog", "确定"));
        pbCancel->setText(QCoreApplication::translate("ShortcutkeyDialog", "取消"));
    }
};

ShortcutkeyDialog::ShortcutkeyDialog() : QDialog(nullptr), ui(new Form)
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(ui->pbCancel, &QPushButton::clicked, this, &ShortcutkeyDialog::reject);
    connect(ui->pbOk, &QPushButton::clicked, this, &ShortcutkeyDialog::accept);
    // Connected by hand, since this dialog does not call connectSlotsByName() and the slot's on_
    // name alone has no effect.
    connect(ui->leShortcut, &KeyLineEdit::sigKeyChange, this, &ShortcutkeyDialog::on_sigKeyChange);
    setWindowTitle(LangHelper::getUIString(QStringLiteral("i18n_setShortcut"), QStringLiteral("快捷键设置")));
    ui->pbOk->setText(LangHelper::getUIString(QStringLiteral("i18n_OK"), QStringLiteral("确定")));
    ui->pbCancel->setText(LangHelper::getUIString(QStringLiteral("cancel"), QStringLiteral("取消")));
}

ShortcutkeyDialog::~ShortcutkeyDialog() = default;

KeyLineEdit* ShortcutkeyDialog::lineEdit() const
{
    return ui->leShortcut;
}

void ShortcutkeyDialog::on_sigKeyChange(Qt::KeyboardModifiers modifiers, int key, QString keyName)
{
    // Stored as a plain int so that accept() can put it into a QVariant like the key code.
    m_modifiers = int(modifiers);
    m_key = key;
    m_keyName = keyName;
}

void ShortcutkeyDialog::accept()
{
    // An empty name stands for no capture yet, so OK then acts like Cancel and leaves the stored
    // shortcut alone.
    if (m_keyName.isEmpty()) {
        reject();
        return;
    }
    // The device is looked up when OK is pressed, not when the dialog opens, so the shortcut goes
    // to whichever device is current at that moment.
    DeviceContext* device = currentDevice.get();
    BaseSetting* settings = device ? device->settings : nullptr;
    if (!settings) {
        QLOG_WARN() << "快捷键设置失败: 没有当前设备或设备设置";
        reject();
        return;
    }
    // All three fields are checked before the first write. Otherwise a record that lacks the last
    // one would end up with new modifiers and key beside an old text.
    for (const char* field : kShortcutFields) {
        if (!settings->hasField(QLatin1String(field))) {
            QLOG_WARN() << "快捷键设置失败: 设备设置没有字段" << field;
            reject();
            return;
        }
    }
    settings->setValue(QStringLiteral("mKey_shortcut_modifiers"), QVariant(m_modifiers));
    settings->setValue(QStringLiteral("mKey_shortcut_key"), QVariant(m_key));
    settings->setValue(QStringLiteral("mKey_shortcut_Str"), QVariant(m_keyName));
    QLOG_DEBUG() << "快捷键设置成功";
    // Calls the base class by name, as a plain accept() would call this override again without
    // end. This is what closes the dialog as Accepted.
    QDialog::accept();
}

void ShortcutkeyDialog::reject()
{
    QDialog::reject();
}
