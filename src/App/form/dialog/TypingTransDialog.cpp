/*
 * Sends recognised texts for translation and gathers the replies, which come back later through a
 * callback. The callback drops a reply if the dialog is gone, hidden, or has raised its text
 * generation since the request, as each hide and each press of the translate button does. The send
 * and close buttons only set m_send and hide the window; hideEvent then emits the translation or
 * not, and empties both panes and both accumulated strings.
 */
#include "form/dialog/TypingTransDialog.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "config/language/Languages.h"
#include "logic/client/BaiduClient.h"
#include "qui/control/ZComboBox.h"

#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>

TypingTransDialog::TypingTransDialog(DeviceContext* context, QString fromKey, QString toKey, QWidget* parent)
    : TranslationDialogBase(QStringLiteral("TypingTransDialog"), true, context, fromKey, toKey, parent)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // The combos need their items before updateTranLangTitle can select the languages of the
    // settings in them.
    initLanguageCombos();
    ui->cbTranslationLangFrom->setEnabled(false);
    updateTranLangTitle();
    setUpCommon();
    ui->btnTranslate->setText(LangHelper::getUIString(QStringLiteral("i18n_translate"), QStringLiteral("翻译")));
    ui->btnSend->setText(LangHelper::getUIString(QStringLiteral("i18n_send"), QStringLiteral("发送")));
    ui->fmDialog->show();
    ui->fmIcon->hide();
    QMetaObject::connectSlotsByName(this);
}

void TypingTransDialog::fillFromCombo()
{
    QStringList labels;
    QVariantList values;
    Languages::settingItems(Languages::instance()->settingsOfCategory(Engines::ASR), labels, values);
    ui->cbTranslationLangFrom->addItems(labels, values);
}

void TypingTransDialog::beforeLanguageCompare(const QString& which, const QString& value)
{
    QLOG_DEBUG() << QStringLiteral("TypingTransDialog::updateTranLangTitle() %1 - ").arg(which) << value;
}

void TypingTransDialog::appendText(QString text)
{
    if (!hasSettings())
        return;
    // Only the new piece is sent, and its reply is added to the translation already held, so
    // earlier pieces are not translated again.
    translateIntoAccumulation(text, true);
    m_source += text;
    ui->teText->setText(m_source);
}

void TypingTransDialog::on_btnTranslate_clicked()
{
    if (!hasSettings())
        return;
    // The whole pane replaces what replies still on their way would add.
    forgetTexts();
    translateIntoAccumulation(ui->teText->toPlainText(), false);
}

void TypingTransDialog::translateIntoAccumulation(const QString& text, bool append)
{
    QPointer<TypingTransDialog> self(this);
    // Taken at the time of the request and compared when the reply comes: a request made at
    // generation 3 is dropped if a hide has raised the count to 4 meanwhile.
    const int generation = textGeneration();
    BaiduClient::instance().translateText(
        text, settingText(fromKey()), settingText(toKey()),
        [self, append, generation](const QString& result, int, const QString& from, const QString& to) {
            if (!self || !self->wantsReply(generation))
                return;
            self->m_translation = append ? self->m_translation + result : result;
            self->ui->teTranslation->setText(self->m_translation);
            self->setResultLanguages(result, from, to);
        },
        context());
}

bool TypingTransDialog::wantsReply(int generation) const
{
    return isVisible() && generation == textGeneration();
}

void TypingTransDialog::expand()
{
    ui->fmDialog->show();
}

void TypingTransDialog::closeClicked()
{
    m_send = false;
    hide();
}

void TypingTransDialog::on_btnSend_clicked()
{
    // Must be set before hide(), because hideEvent reads the flag to decide whether the text is
    // sent.
    m_send = true;
    hide();
}

void TypingTransDialog::hideEvent(QHideEvent* event)
{
    TranslationDialogBase::hideEvent(event);
    if (m_send) {
        // One Send types once: a later hide by Esc or by the owner sends nothing.
        m_send = false;
        // Emitted before the panes are cleared below, and read from the pane itself, so what is
        // sent is the text on view.
        emit textSent(ui->teTranslation->toPlainText());
    }
    // Replies still on their way are for texts it no longer holds.
    forgetTexts();
    m_source.clear();
    m_translation.clear();
    ui->teText->clear();
    ui->teTranslation->clear();
}
