// Out-of-line constructors and destructors, so the interfaces' vtables and
// meta-objects live in this library and are shared by the program and plug-ins.
#include "BlueToothHelperInteface.h"
#include "ProxyTestInterface.h"
#include "ScreenShotInterface.h"
#include "SpeedTestInterface.h"

BlueToothHelperInteface::BlueToothHelperInteface() : QObject(nullptr) {}
BlueToothHelperInteface::~BlueToothHelperInteface() = default;

ProxyTestInterface::ProxyTestInterface() : QObject(nullptr) {}
ProxyTestInterface::~ProxyTestInterface() = default;

ScreenShotInterface::ScreenShotInterface() : QObject(nullptr) {}
ScreenShotInterface::~ScreenShotInterface() = default;

SpeedTestInterface::SpeedTestInterface() : QObject(nullptr) {}
SpeedTestInterface::~SpeedTestInterface() = default;
