/*
 * Judges the text of a number box while it is typed: Invalid refuses the change, Intermediate lets
 * typing go on.
 */
#include "qui/control/ZValidator.h"

QValidator::State ZIntValidator::validate(QString& input, int& pos) const
{
    if (pos == 2 && input == QLatin1String("00"))
        return Invalid;
    return QIntValidator::validate(input, pos);
}

QValidator::State ZDoubleValidator::validate(QString& input, int& pos) const
{
    if (input.isEmpty())
        return Intermediate;
    if (pos > 0 && pos <= input.size() && input.at(pos - 1) == QLatin1Char('0'))
        return Intermediate;
    if (pos >= 2 && pos <= input.size() && input.at(pos - 2) == QLatin1Char('0') &&
        input.at(pos - 1) == QLatin1Char('.'))
        return Intermediate;
    if (input == QLatin1String("-") && bottom() < 0)
        return Intermediate;

    bool ok = false;
    const double value = input.toDouble(&ok);
    if (!ok)
        return Invalid;
    // In "1.25" the point is at 1, so 4 - 1 - 1 = 2 decimals are compared.
    const int dot = input.indexOf(QLatin1Char('.'), 1);
    if (dot > 0 && input.size() - dot - 1 > decimals())
        return Invalid;
    // The small margin lets a value equal to a bound pass the strict comparisons.
    if (value < top() + 0.000001 && value > bottom() - 0.000001)
        return Acceptable;
    return Invalid;
}
