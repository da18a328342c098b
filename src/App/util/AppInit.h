#pragma once

#include <QObject>

// The application-wide filter that lets the user drag a frameless window or
// panel with the left mouse button: every widget with the dynamic property
// "canMove" set to true moves with the mouse while the button is held. One
// drag at a time for the whole program. Main thread only.
class AppInit : public QObject
{
    Q_OBJECT

public:
    // Created on the first call, never destroyed.
    static AppInit* instance();

public slots:
    // Installs the filter on the application.
    void start();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AppInit() = default;
};
