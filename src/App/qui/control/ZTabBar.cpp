#include "qui/control/ZTabBar.h"

ZTabBar::ZTabBar(QWidget* parent) : QTabBar(parent) {}
