#pragma once

#include "device/DeiveStatus.h"
#include "device/QuilletAction.h"

#include <QAudioDeviceInfo>
#include <QObject>
#include <QStyle>
#include <QVariant>
#include <QVector>

#include <functional>

class AudioRecordVO;
class BaseSetting;
class DeviceContext;
class QPainter;
class QStyleOption;
class QWidget;

// The behaviour of one connected device: turns its reports into key events,
// resolves them into function requests, tracks its status and answers the UI
// (tab icons, microphone, the functions of its special keys). The product
// logics derive from it. Created by the factory's createDevice with the
// context, owned and deleted by the context; for HID devices it lives on the
// listener thread, whose signals reach the main thread queued.
class IDeviceLogic : public QObject
{
    Q_OBJECT

public:
    // One key press as the resolution steps see it.
    struct DeviceKeyEvent
    {
        enum PressStatus { Press_Report = 0, Press_On = 1, Press_Off = 2 };

        int clickCount = 0;
        // Milliseconds between the last two presses of the same key.
        int clickIntervel = 0;
        int key = 0;
        int reserved1 = 0;
        // Press_Report for HID and BLE key reports; key down and up for
        // chords from the system-key listener.
        int KeyPressStatus = Press_Report;
        int reserved2 = 0;

        QString toString() const;
    };

    explicit IDeviceLogic(DeviceContext* context = nullptr);
    ~IDeviceLogic() override;

    DeviceContext* context() const { return m_context; }

    // The device's tab decoration (product icon, connection, battery), painted
    // after the tab bar's own painting; false when it is not a device tab of
    // the main window's tab bar.
    virtual bool drawControl(QStyle::ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget, const QVariant& tabIndex);
    // The logic's own status block. The product logics keep the live status
    // in the hardware record.
    virtual DeiveStatus* status();
    virtual bool queryInfo(int query, AudioRecordVO* record);
    virtual void preloadSearchPage();
    // A new settings record of the device type's class with that type's
    // defaults; the caller owns it. Neither stores the record nor sets its key.
    virtual BaseSetting* createSetting();
    // One report of the device (32 bytes for HID): model re-check, status,
    // then the key of byte 5, if any, through resolveKey.
    virtual void handleData(const unsigned char* report, int length);
    virtual void detach();
    virtual void bleIdentified(int a, int b);
    virtual bool resolveKey(const DeviceKeyEvent& event);
    virtual bool resolveChordKey(const DeviceKeyEvent& event);
    virtual bool resolveFunctionKey(const DeviceKeyEvent& event);
    virtual bool handleCombineKey(const DeviceKeyEvent& event);
    virtual void updateStatus(const unsigned char* report, int length);
    // The M key's function from "mKey_functions" at "mKey_functionIndex".
    virtual int currentMKeyFunction();
    // The long-press or the short-press entry of the M key's function lists.
    virtual int mKeyFunction(bool shortPress);
    // The mouse keys' functions; -1 for a record that is not a mouse's.
    virtual int translationKeyFunction(bool shortPress);
    virtual int aiKeyFunction(bool shortPress);

    // The only way the logics raise invokeFunction: a stop of voice typing,
    // translation typing or voice search is left to the audio source when the
    // product enables "closeflow_by_emptydata".
    void emitFunction(QuilletActionType type, QuilletFunctionFlags flags, const QString& message);
    // The next key event of a press of this key (click count and interval).
    DeviceKeyEvent makeKeyEvent(int key);
    // The product's display name.
    QString productName() const;
    // The device's microphone: the product's input device, else one named
    // like the device, else the default input.
    QAudioDeviceInfo getAudioDevice() const;

    // The long-press and the short-press lists of "mKey_functions"
    // ("<long-press list>;<short-press list>", each comma-separated); items
    // that are no number are skipped. The M key's index and its switch both
    // count positions in the long-press list.
    static QVector<int> mKeyLongPressList(const BaseSetting& settings);
    static QVector<int> mKeyShortPressList(const BaseSetting& settings);

    // Tests: the clock of key events in milliseconds (null: the system clock).
    static void setClockForTesting(std::function<qint64()> clock);

signals:
    void notifyChange(NotifyType type, QVariant oldStatus, QVariant newStatus);
    void invokeFunction(QuilletActionType messageType, QuilletFunctionFlags flags, QString msg);

protected:
    DeviceContext* const m_context;
    DeiveStatus m_status{0, 0, 0};
    int lastKey = 0;
    qint64 lastPressTime = 0;
    qint64 currentTime = 0;
    int clickCount = 0;
    int clickIntervel = 0;
};
