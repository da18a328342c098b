#pragma once

#include "systems/KeyboardHook.h"
#include "systems/MouseHook.h"

#include <QList>

// Recording hook backends for tests: install them with
//   KeyboardHook::setBackendFactory(&FakeHooks::createKeyboard);
//   MouseHook::setBackendFactory(&FakeHooks::createMouse);
// and read what the hooks asked of them. Events are fed to the procedures
// directly.
namespace FakeHooks {

struct Record
{
    int installs = 0;
    int removes = 0;
    bool installed = false;
    bool withholding = false;
    QList<bool> withholdingChanges;
    bool refuseInstall = false; // the next installations fail
};

Record& keyboard();
Record& mouse();
void reset();

std::unique_ptr<KeyboardHook::IBackend> createKeyboard();
std::unique_ptr<MouseHook::IBackend> createMouse();

} // namespace FakeHooks
