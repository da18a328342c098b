#pragma once

#include <QMainWindow>

// Base of the frameless windows. Stand-in for now: a plain QMainWindow; moving
// by drag and resizing by the edges and corners are still to come here.
class ResizeableWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit ResizeableWindow(QWidget* parent = nullptr) : QMainWindow(parent) {}
};
