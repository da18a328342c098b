#pragma once

#include "form/dialog/TranslationDialogBase.h"

// The window of translation typing: the final recognised texts accumulate in
// the source pane and their translations in the translation pane; the user
// may edit and translate again, copy or listen, and Send has the translation
// typed (textSent) while Close drops it. Every hide empties both.
class TypingTransDialog : public TranslationDialogBase
{
    Q_OBJECT

public:
    TypingTransDialog(DeviceContext* context, QString fromKey, QString toKey, QWidget* parent = nullptr);

    // Appends a final text and, when its reply comes, its translation.
    void appendText(QString text);
    QString accumulatedSource() const { return m_source; }
    QString accumulatedTranslation() const { return m_translation; }
    bool sendFlag() const { return m_send; }

signals:
    void textSent(QString text);

public slots:
    void on_btnSend_clicked();
    void on_btnTranslate_clicked();

protected:
    void hideEvent(QHideEvent* event) override;
    void fillFromCombo() override;
    void closeClicked() override;
    void expand() override;
    void beforeLanguageCompare(const QString& which, const QString& value) override;
    // Only while shown, and for the texts it still holds: a hide empties it.
    bool wantsReply(int generation) const override;

private:
    // Translates text with the two settings' languages; the reply is appended
    // to the accumulated translation or replaces it, and shown.
    void translateIntoAccumulation(const QString& text, bool append);

    QString m_source;
    QString m_translation;
    bool m_send = false;
};
