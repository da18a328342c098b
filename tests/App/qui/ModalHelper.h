#pragma once

#include "qui/ui/QUIMessageBox.h"

#include <QApplication>
#include <QTimer>

#include <functional>

// Finds the modal box once exec() runs and lets the check act on it.
inline void onceModal(std::function<void(QUIMessageBox*)> act)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* box = qobject_cast<QUIMessageBox*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(box);
        }
    });
    timer->start(10);
}
