#pragma once

#include <QDoubleValidator>
#include <QIntValidator>

// The number validators of ZTextBox. Both let a user type through states that a
// plain Qt validator refuses on the way to a valid number.

// Refuses "00" as the first two characters; otherwise QIntValidator.
class ZIntValidator : public QIntValidator
{
    Q_OBJECT

public:
    using QIntValidator::QIntValidator;

    State validate(QString& input, int& pos) const override;
};

// Takes the bottom, top and decimals of QDoubleValidator. A "0" just typed, a
// "0." being typed and a lone "-" (when negatives are allowed) stay
// Intermediate; a number within bottom and top with no more than the allowed
// decimals is Acceptable; anything else is Invalid.
class ZDoubleValidator : public QDoubleValidator
{
    Q_OBJECT

public:
    using QDoubleValidator::QDoubleValidator;

    State validate(QString& input, int& pos) const override;
};
