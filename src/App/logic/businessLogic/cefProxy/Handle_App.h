#pragma once

#include <QObject>

// The routes of the application pages: the route list, language, engine,
// search-engine and proxy lists, the service QR code, the program-wide
// settings with the restart prompt, the presenter, finger-swing, subtitle
// and light-pen choices and the feedback mail. One global instance registers
// them while globals are made; no handler uses the instance's state.
class Handle_App : public QObject
{
    Q_OBJECT

public:
    Handle_App();
};
