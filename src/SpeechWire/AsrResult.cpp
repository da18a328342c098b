/*
 * Renders a recognition result as text and registers its type during static initialisation.
 */
#include "AsrResult.h"

#include "ThreadSync.h"

QString AsrResult::toString() const
{
    const QString piece = QStringLiteral(",%1 : %2");
    // The two-argument arg fills both places at once, so a "%1" inside recognized text stays as it
    // is.
    return piece.arg(QStringLiteral("text"), text) + piece.arg(QStringLiteral("finishText"), finishText) +
           piece.arg(QStringLiteral("isCorrectFinish"),
                     isCorrectFinish ? QStringLiteral("true") : QStringLiteral("false")) +
           piece.arg(QStringLiteral("isFinish")).arg(isFinish);
}

namespace {
// The engines' result threads hand results over.
const bool registered = (ThreadSync::registerMetaType<AsrResult>("AsrResult"), true);
} // namespace
