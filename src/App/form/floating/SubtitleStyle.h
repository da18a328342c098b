#pragma once

#include <QRect>
#include <QString>

class ContextContainer;
class QFont;
class QLabel;
class QWidget;

// What the two subtitle windows share: where they go, the translation
// switch, left elision and the label and background styles.
namespace SubtitleDetail {

// The available area of the screen under the cursor; empty without a screen.
QRect availableAreaUnderCursor();
// Whether the bound device's "subtitle_ui_identify_disable" is a valid true.
bool translationsOff(const ContextContainer& container);
// The text cut on the left to the width, in the label's font.
QString elided(const QLabel* metricsOf, const QString& text, int width);
void styleLabel(QLabel* label, const QString& color, const QFont& font);
// The whole widget in the colour at alpha 125.
void fillBackground(QWidget* widget, const QString& color);

} // namespace SubtitleDetail
