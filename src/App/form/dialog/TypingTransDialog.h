#pragma once

#include "device/ContextContainer.h"

#include <QDialog>
#include <QString>

// The translation window of translation typing. For now a small stand-in of
// the full dialog: it collects the final recognised texts, and Send hands
// what it collected to the typing handler through textSent. Main thread only.
class TypingTransDialog : public QDialog, public ContextContainer
{
    Q_OBJECT

public:
    TypingTransDialog(DeviceContext* context, QString fromKey, QString toKey, QWidget* parent = nullptr);

    // The window title from the bound device's two language settings.
    void updateTranLangTitle();
    void appendText(QString text);

    QString sourceText() const { return m_source; }

signals:
    void textSent(QString text);

public slots:
    void on_btnSend_clicked();
    void on_btnClose_clicked();

private:
    QString m_fromKey;
    QString m_toKey;
    QString m_source;
};
