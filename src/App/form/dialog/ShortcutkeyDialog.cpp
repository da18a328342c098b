#include "form/dialog/ShortcutkeyDialog.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "config/setting/BaseSetting.h"
#include "device/DeviceContext.h"

#include <QDialogButtonBox>
#include <QKeySequenceEdit>
#include <QVBoxLayout>

ShortcutkeyDialog::ShortcutkeyDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(LangHelper::getUIString(QStringLiteral("i18n_setShortcut"), QStringLiteral("快捷键设置")));
    setModal(true);
    m_edit = new QKeySequenceEdit(this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &ShortcutkeyDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ShortcutkeyDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_edit);
    layout->addWidget(buttons);
}

QString ShortcutkeyDialog::keyName() const
{
    return m_edit->keySequence().toString(QKeySequence::PortableText);
}

void ShortcutkeyDialog::accept()
{
    const QKeySequence sequence = m_edit->keySequence();
    DeviceContext* device = currentDevice.get();
    if (sequence.isEmpty() || !device || !device->settings) {
        reject();
        return;
    }
    const int combined = sequence[0];
    BaseSetting* settings = device->settings;
    settings->setValue(QStringLiteral("mKey_shortcut_modifiers"), int(combined & Qt::KeyboardModifierMask));
    settings->setValue(QStringLiteral("mKey_shortcut_key"), int(combined & ~Qt::KeyboardModifierMask));
    settings->setValue(QStringLiteral("mKey_shortcut_Str"), keyName());
    QLOG_DEBUG() << "快捷键设置成功";
    QDialog::accept();
}
