/*
 * Puts questions to the user and the desktop through Qt dialogs and services. Each function first
 * looks in one shared set of replacement answers and opens the real dialog or folder only when its
 * own entry is empty.
 */
#include "util/DesktopQuestions.h"

#include "form/dialog/ShortcutkeyDialog.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

namespace DesktopQuestions {

namespace {

Answers& answers()
{
    static Answers a;
    return a;
}

} // namespace

QString openFile(const QString& caption)
{
    if (answers().openFile)
        return answers().openFile(caption);
    return QFileDialog::getOpenFileName(nullptr, caption);
}

QString chooseFolder(const QString& caption)
{
    if (answers().chooseFolder)
        return answers().chooseFolder(caption);
    return QFileDialog::getExistingDirectory(nullptr, caption, QString(), QFileDialog::ShowDirsOnly);
}

bool openFolder(const QString& path)
{
    if (answers().openFolder)
        return answers().openFolder(path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

std::optional<QString> captureShortcut()
{
    if (answers().captureShortcut)
        return answers().captureShortcut();
    ShortcutkeyDialog dialog;
    // No value means cancelled, which callers can tell apart from an accepted dialog with an empty
    // key text.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.keyName();
}

void setAnswersForTesting(const Answers& a)
{
    // The whole set is replaced, so passing a default Answers brings back the real desktop.
    answers() = a;
}

} // namespace DesktopQuestions
