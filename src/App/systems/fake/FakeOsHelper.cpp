/*
 * Answers the OS helper's questions from values in memory: what setAutoStart() or a test's setter
 * stored is what the matching query returns. The mutex guards the handlers, process names,
 * software and caret, which may be replaced while another thread asks; the plain flags are outside
 * it.
 */
#include "systems/fake/FakeOsHelper.h"

void FakeOsHelper::registerKeyHandler(const QString& name, KeyHandler handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handlers.insert(name, std::move(handler));
}

void FakeOsHelper::unregisterKeyHandler(const QString& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // An empty name drops every handler, so it cannot be used to remove a single one.
    if (name.isEmpty())
        m_handlers.clear();
    else
        m_handlers.remove(name);
}

void FakeOsHelper::setKeyHookPaused(bool paused)
{
    m_paused = paused;
}

QVector<SoftwareInfo> FakeOsHelper::installedSoftware()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_software;
}

bool FakeOsHelper::setAutoStart(bool enable, bool)
{
    m_autoStart = enable;
    return true;
}

bool FakeOsHelper::isAutoStart()
{
    return m_autoStart;
}

bool FakeOsHelper::isProcessRunning(const QString& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Matches a whole entry, case included: with "player.exe" set, "player" is not running.
    return m_processes.contains(text);
}

std::optional<QRect> FakeOsHelper::caretRect()
{
    // Counted even when no caret is set.
    ++m_caretQueries;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_caret;
}

void FakeOsHelper::setCaret(std::optional<QRect> rect)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_caret = rect;
}

void FakeOsHelper::setRunningProcesses(const QStringList& names)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_processes = names;
}

void FakeOsHelper::setSoftware(const QVector<SoftwareInfo>& software)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_software = software;
}

QStringList FakeOsHelper::handlerNames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_handlers.keys();
}
