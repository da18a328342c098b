#pragma once

#include <QObject>
#include <QString>

class QPlainTextEdit;

// Writes the dialog's log texts into its log view, at the view's text cursor
// (the end unless the user moved it). The view is never cleared here.
class DebugStream : public QObject
{
    Q_OBJECT

public:
    explicit DebugStream(QPlainTextEdit* view, QObject* parent = nullptr);

    DebugStream& operator<<(const QString& text);

private:
    QPlainTextEdit* view;
};
