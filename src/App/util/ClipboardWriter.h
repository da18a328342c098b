#pragma once

#include <QString>

#include <functional>

// Text onto the system clipboard through QClipboard. A write counts only when
// the clipboard reads back the text: the window system may refuse the
// ownership, or another program may take it at once. Main thread only.
namespace ClipboardWriter {

// The text up to its first NUL character; false when it did not stick.
bool write(const QString& text);

// Tests: the writer to use from now on; an empty one restores QClipboard's.
using Writer = std::function<bool(const QString& text)>;
void setForTesting(Writer writer);

} // namespace ClipboardWriter
