#include "util/ClipboardWriter.h"

#include "systems/DesktopClipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

ClipboardWriter::Writer& testWriter()
{
    static ClipboardWriter::Writer writer;
    return writer;
}

} // namespace

namespace ClipboardWriter {

bool write(const QString& text)
{
    const int nul = text.indexOf(QChar(0));
    const QString written = nul >= 0 ? text.left(nul) : text;
    if (testWriter())
        return testWriter()(written);
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->setText(written, QClipboard::Clipboard);
    if (clipboard->text(QClipboard::Clipboard) != written)
        return false;
    // A Wayland program reads the compositor's selection, which this
    // program's X clipboard does not always become.
    DesktopClipboard::offer(written);
    return true;
}

void setForTesting(Writer writer)
{
    testWriter() = std::move(writer);
}

} // namespace ClipboardWriter
