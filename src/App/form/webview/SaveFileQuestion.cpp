/*
 * Asks for a save path through the stored test answer if one is set, otherwise through Qt's save
 * dialog; a default-constructed, empty answer counts as none.
 */
#include "form/webview/SaveFileQuestion.h"

#include <QFileDialog>

namespace SaveFileQuestion {

namespace {

Answer& testAnswer()
{
    static Answer answer;
    return answer;
}

} // namespace

QString ask(QWidget* parent, const QString& caption, const QString& startPath)
{
    if (testAnswer())
        return testAnswer()(parent, caption, startPath);
    return QFileDialog::getSaveFileName(parent, caption, startPath);
}

void setAnswerForTesting(Answer answer)
{
    testAnswer() = std::move(answer);
}

} // namespace SaveFileQuestion
