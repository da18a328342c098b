#pragma once

#include <QString>

#include <functional>

class QWidget;

// The question "where shall this file go?", asked with the save-file dialog.
// Tests answer it instead of a user.
namespace SaveFileQuestion {

// The chosen path; empty when the user cancelled.
QString ask(QWidget* parent, const QString& caption, const QString& startPath);

using Answer = std::function<QString(QWidget* parent, const QString& caption, const QString& startPath)>;
// Replaces the dialog while set; an empty answer restores it.
void setAnswerForTesting(Answer answer);

} // namespace SaveFileQuestion
