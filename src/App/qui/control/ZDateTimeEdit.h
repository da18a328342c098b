#pragma once

#include "qui/control/IZWidget.h"

#include <QDateTimeEdit>

// A date-time editor bound to a text field in the form "yyyy-MM-dd hh:mm:ss"
// (a date alone, "yyyy-MM-dd", reads as its midnight). Disabled and silent
// until refreshed; enabled with a calendar popup once bound. Every change is
// written back in the long form.
class ZDateTimeEdit : public QDateTimeEdit, public IZWidget
{
    Q_OBJECT

public:
    static constexpr const char* Format = "yyyy-MM-dd hh:mm:ss";

    explicit ZDateTimeEdit(QWidget* parent = nullptr);

    // A text that parses in neither form leaves the date-time shown before.
    void refresh() override;

    // The rules of a field attribute: "|"-separated name and value pairs, of
    // which "DATETIMECHECK" "LESSNOW" (any case) limits the editor to one hour
    // from now.
    void applyAttribute(const QString& attribute);

public slots:
    void DateTimeEdit_dateTimeChanged(const QDateTime& dateTime);
};
