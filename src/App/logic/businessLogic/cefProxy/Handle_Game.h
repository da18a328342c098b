#pragma once

#include "logic/businessLogic/cefProxy/CefResult.h"

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QVariant>

class GameDevListener;

// The routes of the gaming mouse's page: the settings kept in the mouse's
// configuration report (report rate, idle and sleep timers, motion wake,
// lighting, DPI levels, reset) and its six assignable keys. Every route acts
// on the current device's GameDevListener. One global instance registers them
// while globals are made.
class Handle_Game : public QObject
{
    Q_OBJECT

public:
    using Params = QMap<QString, QVariant>;

    Handle_Game();

    // The key bit (0x01 to 0x20) of "key1".."key6" or of the key's factory
    // function name, without regard to case; 0 for any other text.
    static int keyAdapt(const QString& name);

    // The command builders: each puts its two bytes into the key's slot of the
    // current gaming mouse and writes the configuration.
    void mouseCommand(int keyBit, int buttonBit);
    void dpiCommand(int keyBit);
    void standardCommand(int keyBit, int modifier, int keyCode);
    void mediaCommand(int keyBit, int usage);
    // The key does its factory function again.
    void cancelCustomKey(int keyBit);
    // Remembers the function list position given to the key in "custom_key".
    void saveKeyArr(int keyBit, int position);

    // Puts {"key": text, "value": v} per value under name: v is the number
    // of an integer, the text of a text without a leading "#", else null.
    static void putKeyValues(QJsonObject& object, const QString& name, const QStringList& keys,
                             const QVariantList& values);

    // The eleven functions a key can be given, in list order.
    static const QStringList& functionNames();

    CefResult keyBoard();
    CefResult setKeyBoard(Params* params);

private:
    void sendCustomKey(const char* builder, const char* kind, int keyBit, int low, int high);
};

namespace GameRoutes {

// The current device's gaming-mouse listener; null after the failure (no
// device, or not a gaming mouse) was put into the result.
GameDevListener* requireGame(CefResult& result);
QString compact(const QJsonObject& object);

} // namespace GameRoutes
