/*
 * Inserts chained pieces of text at a text view's cursor, adding no newline.
 */
#include "DebugStream.h"

#include <QPlainTextEdit>

DebugStream::DebugStream(QPlainTextEdit* view, QObject* parent) : QObject(parent), view(view) {}

DebugStream& DebugStream::operator<<(const QString& text)
{
    view->insertPlainText(text);
    return *this;
}
