/*
 * Puts text on the clipboard and records when it is first read. write() replaces the contents for
 * good, while a ClipboardLease keeps copies and puts them back. Both hand the clipboard a
 * WatchedText that shares two atomics with them: a switch that says whether reads count, and the
 * time of the first one. The switch stays off while the text is set and read back, so the
 * program's own check is not taken for a paste.
 */
#include "util/ClipboardWriter.h"

#include "systems/ClipboardTime.h"
#include "systems/DesktopClipboard.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QMimeData>

namespace {

ClipboardWriter::Writer& testWriter()
{
    static ClipboardWriter::Writer writer;
    return writer;
}

// "ab", NUL, "cd" becomes "ab". The read-back is compared with this shortened text, not with the
// caller's.
QString upToNul(const QString& text)
{
    const int nul = text.indexOf(QChar(0));
    return nul >= 0 ? text.left(nul) : text;
}

// The text of a lease: notes when a program first reads it. Qt asks for the
// data in the main thread when another program (or this one) reads the
// clipboard.
class WatchedText : public QMimeData
{
public:
    // Shared ownership, since the clipboard may keep this object after the lease or the write
    // record is gone.
    WatchedText(std::shared_ptr<std::atomic<bool>> watching, std::shared_ptr<std::atomic<qint64>> readAt)
        : m_watching(std::move(watching)), m_readAt(std::move(readAt))
    {
    }

protected:
    QVariant retrieveData(const QString& mimeType, QVariant::Type type) const override
    {
        qint64 unread = 0;
        // The exchange succeeds only while the time is still 0, so later reads leave the first
        // time in place.
        if (m_watching->load())
            m_readAt->compare_exchange_strong(unread, QDateTime::currentMSecsSinceEpoch());
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    std::shared_ptr<std::atomic<bool>> m_watching;
    std::shared_ptr<std::atomic<qint64>> m_readAt;
};

// A copy of every format the clipboard offers now.
QMimeData* copyOf(const QMimeData* data)
{
    // A null source gives an empty object, so the caller always has a copy to own.
    auto* copy = new QMimeData;
    if (!data)
        return copy;
    for (const QString& format : data->formats())
        copy->setData(format, data->data(format));
    return copy;
}

// Whether the last write is watched and when it was first read.
struct LastWrite
{
    std::shared_ptr<std::atomic<bool>> watching = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<qint64>> readAt = std::make_shared<std::atomic<qint64>>(0);
};

LastWrite& lastWrite()
{
    static LastWrite last;
    return last;
}

} // namespace

namespace ClipboardWriter {

bool write(const QString& text, int targets)
{
    const QString written = upToNul(text);
    if (testWriter())
        return testWriter()(written);
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    refreshClipboardTime();
    LastWrite& last = lastWrite();
    // New atomics for each write: data of an earlier write still on the clipboard keeps the old
    // pair and cannot mark this one as read.
    last = LastWrite();
    QList<QClipboard::Mode> modes{QClipboard::Clipboard};
    if ((targets & Selection) && clipboard->supportsSelection())
        modes.prepend(QClipboard::Selection);
    for (QClipboard::Mode mode : modes) {
        // One object for each mode, because the clipboard takes ownership of what it is given.
        auto* data = new WatchedText(last.watching, last.readAt);
        data->setText(written);
        clipboard->setMimeData(data, mode);
    }
    const bool stuck = clipboard->text(QClipboard::Clipboard) == written;
    // A Wayland program reads the compositor's selection, which this
    // program's X clipboard does not always become.
    if (stuck)
        DesktopClipboard::offer(written, last.watching, last.readAt);
    // Turned on only after the read-back above, which itself goes through retrieveData().
    last.watching->store(true);
    return stuck;
}

bool lastWriteRead()
{
    return testWriter() || lastWrite().readAt->load() > 0;
}

void setForTesting(Writer writer)
{
    testWriter() = std::move(writer);
}

} // namespace ClipboardWriter

ClipboardLease::ClipboardLease()
    : m_watching(std::make_shared<std::atomic<bool>>(false)), m_readAt(std::make_shared<std::atomic<qint64>>(0))
{
}

// Frees copies that were never put back; it does not restore. After restore() the count is 0 and
// nothing is left to free.
ClipboardLease::~ClipboardLease()
{
    for (int i = 0; i < m_count; ++i)
        delete m_held[i].kept;
}

bool ClipboardLease::take(const QString& text, bool selectionToo)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // A second take() during a lease would save the lease's own text as the user's, so it is
    // refused.
    if (!clipboard || m_count > 0)
        return false;
    const QString written = upToNul(text);
    refreshClipboardTime();
    QList<QClipboard::Mode> modes{QClipboard::Clipboard};
    if (selectionToo && clipboard->supportsSelection())
        modes << QClipboard::Selection;
    for (QClipboard::Mode mode : modes) {
        Held& held = m_held[m_count++];
        held.mode = mode;
        // Copied before setMimeData() below, which discards the clipboard's current object.
        held.kept = copyOf(clipboard->mimeData(mode));
        auto* ours = new WatchedText(m_watching, m_readAt);
        ours->setText(written);
        held.ours = ours;
        clipboard->setMimeData(ours, mode);
    }
    if (clipboard->text(QClipboard::Clipboard) == written) {
        DesktopClipboard::offer(written, m_watching, m_readAt);
        return true;
    }
    // The text did not stick; any mode that still holds it gets its old contents back, and the
    // copies are released.
    restore();
    return false;
}

void ClipboardLease::watchReads()
{
    m_watching->store(true);
}

void ClipboardLease::restore()
{
    // Switched off first, so nothing read during the restore counts.
    m_watching->store(false);
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard)
        refreshClipboardTime();
    for (int i = 0; i < m_count; ++i) {
        // Ownership is judged by object identity, not by equal text; the guarded pointer is null
        // once the clipboard has deleted the object.
        Held& held = m_held[i];
        const auto mode = QClipboard::Mode(held.mode);
        // Something copied meanwhile stays.
        if (clipboard && held.ours && clipboard->mimeData(mode) == held.ours.data()) {
            // There was nothing to put back, so the mode is emptied instead of being given an
            // empty object.
            if (held.kept->formats().isEmpty()) {
                clipboard->clear(mode);
                delete held.kept;
            } else {
                if (mode == QClipboard::Clipboard && held.kept->hasText())
                    DesktopClipboard::offer(held.kept->text());
                // The clipboard owns the copy from here, which is why the text is taken from it
                // beforehand and it is not deleted.
                clipboard->setMimeData(held.kept, mode);
            }
        } else {
            delete held.kept;
        }
        held.kept = nullptr;
    }
    m_count = 0;
}
