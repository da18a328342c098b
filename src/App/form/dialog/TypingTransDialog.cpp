#include "form/dialog/TypingTransDialog.h"

TypingTransDialog::TypingTransDialog(DeviceContext* context, QString fromKey, QString toKey, QWidget* parent)
    : QDialog(parent), m_fromKey(std::move(fromKey)), m_toKey(std::move(toKey))
{
    setObjectName(QStringLiteral("TypingTransDialog"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setProperty("canMove", true);
    resize(571, 488);
    setContext(context);
}

void TypingTransDialog::updateTranLangTitle()
{
    setWindowTitle(settingValue(m_fromKey).toString() + QStringLiteral(" -> ") +
                   settingValue(m_toKey).toString());
}

void TypingTransDialog::appendText(QString text)
{
    m_source += text;
}

void TypingTransDialog::on_btnSend_clicked()
{
    emit textSent(m_source);
    m_source.clear();
    hide();
}

void TypingTransDialog::on_btnClose_clicked()
{
    m_source.clear();
    hide();
}
