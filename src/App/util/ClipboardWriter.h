#pragma once

#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QMimeData;

// Text onto the system clipboard through QClipboard. A write counts only when
// the clipboard reads back the text: the window system may refuse the
// ownership, or another program may take it at once. Main thread only.
namespace ClipboardWriter {

enum Target {
    Clipboard = 0x1,
    // The X primary selection, which some terminals paste.
    Selection = 0x2,
};

// The text up to its first NUL character onto the targets (where the
// platform has them); false when it did not stick.
bool write(const QString& text, int targets = Clipboard);

// Whether a program read the text of the last write since it was written;
// true with a test writer (nothing to watch).
bool lastWriteRead();

// Tests: the writer to use from now on; an empty one restores QClipboard's.
using Writer = std::function<bool(const QString& text)>;
void setForTesting(Writer writer);

} // namespace ClipboardWriter

// One paste of a text through the clipboard that leaves the user's clipboard
// as it was: take() keeps what the clipboard (and the selection) hold and puts
// the text there, restore() puts the kept contents back, unless something else
// was copied meanwhile. take() and restore() run in the main thread;
// firstReadMs() in any.
class ClipboardLease
{
public:
    ClipboardLease();
    ~ClipboardLease();
    ClipboardLease(const ClipboardLease&) = delete;
    ClipboardLease& operator=(const ClipboardLease&) = delete;

    // False when the clipboard did not take the text (nothing is kept then).
    bool take(const QString& text, bool selectionToo);
    // From now on a program's read of the text counts.
    void watchReads();
    // When a program first read the text after watchReads(), in milliseconds
    // since the epoch; 0 before.
    qint64 firstReadMs() const { return m_readAt->load(); }
    void restore();

private:
    struct Held
    {
        int mode = 0;
        QMimeData* kept = nullptr; // what the user had, owned until restored
        QPointer<QMimeData> ours;  // the text, owned by the clipboard
    };
    Held m_held[2];
    int m_count = 0;
    std::shared_ptr<std::atomic<bool>> m_watching;
    std::shared_ptr<std::atomic<qint64>> m_readAt;
};
