#pragma once

#include <QDialog>

// The developer's crash-report test: four message events of rising level, and
// a fault caught by the program's guard. Main thread only.
class TesterSentryDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TesterSentryDialog(QWidget* parent = nullptr);

public slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();
};
