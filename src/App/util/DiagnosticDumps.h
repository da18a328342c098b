#pragma once

#include <QString>

class DeviceContext;

// The developer dialog's dumps of what the program knows, as text files under
// <appDir>/logs: the language configuration, the device configuration
// (Markdown), the HID devices of the system and, while a BLE scan runs, what
// the BLE code sees. Each dump has one file, whose earlier content it
// replaces. Main thread only; the BLE code writes into the open BLE dump from
// any thread (BleDump).
namespace DiagnosticDumps {

// <appDir>/logs
QString folder();

// Each writes its file whole and returns its path; empty, with a warning in
// the log, when it could not be written.
QString dumpLanguageConfig();
QString dumpDeviceConfig();
QString dumpUsbDevices();

// The first call connects the BLE monitor's scan start and end to openBleDump
// and closeBleDump for the rest of the process; every call starts a scan with
// the end notice.
void startBleDump();
// The file "当前蓝牙设备-<yyyy-MM-dd-hhmmss>.log" (its earlier content gone)
// receives the BLE code's lines; an open dump is closed first. Returns its path, empty when it
// could not be opened.
QString openBleDump();
// Tells the user the scan is over and closes the file.
void closeBleDump();
// The file of the open BLE dump; empty when none is open.
QString bleDumpPath();

// The language dump's text, and the device-configuration dump's.
QString languageConfigText();
QString deviceConfigText();

} // namespace DiagnosticDumps

// With an empty key, the context of the last listener (in key order) of
// listenerRegistry; else, and without listeners, null.
DeviceContext* lastListenerContext(const QString& key);
