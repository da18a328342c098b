#pragma once

#include <QString>

#include <functional>
#include <optional>

// What the operation routes ask of the desktop: a file or a folder chosen in
// a modal dialog, a folder shown in the file manager, a keyboard shortcut
// captured by the shortcut dialog. Tests answer in place of the user and the
// desktop. Main thread only.
namespace DesktopQuestions {

// The chosen file; empty when cancelled. No parent, start folder or filter.
QString openFile(const QString& caption);
// The chosen folder (folders only); empty when cancelled.
QString chooseFolder(const QString& caption);
// Shows the folder in the file manager; false when it could not be started.
bool openFolder(const QString& path);
// Runs the shortcut dialog; the captured key text when the user accepted (the
// dialog has stored it in the current device's settings), none otherwise.
std::optional<QString> captureShortcut();

struct Answers
{
    std::function<QString(const QString& caption)> openFile;
    std::function<QString(const QString& caption)> chooseFolder;
    std::function<bool(const QString& path)> openFolder;
    std::function<std::optional<QString>()> captureShortcut;
};
// Replaces the desktop while set (each empty member keeps the real one).
void setAnswersForTesting(const Answers& answers);

} // namespace DesktopQuestions
