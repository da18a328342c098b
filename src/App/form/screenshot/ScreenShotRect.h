#pragma once

#include <QObject>
#include <QRectF>
#include <QString>

// The size box of the capture window: where it stands and what it says.
class ScreenShotRect : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    QRectF rect;
    QString text;
};
