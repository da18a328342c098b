/*
 * Turns each device function into an ordered list of key presses and releases and gives it to the
 * shared input simulator one stroke at a time; web addresses go to the desktop's URL handler
 * instead. Nothing is kept between calls, so each method has to release the keys it presses before
 * it returns.
 */
#include "logic/businessLogic/OsFunctionImpl.h"

#include "QsLog.h"
#include "systems/IInputSimulator.h"

#include <QDesktopServices>
#include <QUrl>
#include <QVector>

namespace {

struct KeyStroke
{
    int key;
    bool down;
};

// Sends the strokes in order; the number that went out.
int send(const QVector<KeyStroke>& strokes)
{
    IInputSimulator* input = inputSimulator();
    int sent = 0;
    // A stroke that is refused is neither repeated nor the end of the list, so the releases still
    // go out after a failed press.
    for (const KeyStroke& stroke : strokes)
        sent += (stroke.down ? input->keyDown(stroke.key) : input->keyUp(stroke.key)) ? 1 : 0;
    return sent;
}

void tap(int key)
{
    send({{key, true}, {key, false}});
}

} // namespace

void OsFunctionImpl::pressEnter()
{
    tap(Qt::Key_Return);
}

void OsFunctionImpl::pressBackspace()
{
    tap(Qt::Key_Backspace);
}

void OsFunctionImpl::showDesktop()
{
    const int pressed = send({{Qt::Key_Super_L, true}, {Qt::Key_D, true}});
    // Read before the releases are sent, because those calls could replace the error the presses
    // left.
    const int error = inputSimulator()->lastError();
    send({{Qt::Key_Super_L, false}, {Qt::Key_D, false}});
    if (pressed != 2)
        QLOG_DEBUG() << "SendInput failed: 0x" + QString::number(error, 16) + "\n";
}

void OsFunctionImpl::keyChord(int modifiers, int key)
{
    QVector<int> held;
    if (modifiers & Qt::ControlModifier)
        held << Qt::Key_Control;
    if (modifiers & Qt::AltModifier)
        held << Qt::Key_Alt;
    if (modifiers & Qt::ShiftModifier)
        held << Qt::Key_Shift;
    // Ctrl and Shift with C gives Ctrl down, Shift down, C down, Ctrl up, Shift up, C up.
    QVector<KeyStroke> strokes;
    for (int modifier : held)
        strokes.append({modifier, true});
    strokes.append({key, true});
    for (int modifier : held)
        strokes.append({modifier, false});
    strokes.append({key, false});
    send(strokes);
}

void OsFunctionImpl::switchWindow()
{
    send({{Qt::Key_Alt, true}, {Qt::Key_Tab, true}, {Qt::Key_Alt, false}, {Qt::Key_Tab, false}});
}

QString OsFunctionImpl::withScheme(const QString& url)
{
    if (url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://")))
        return url;
    return QStringLiteral("http://") + url;
}

void OsFunctionImpl::openUrl(QString url)
{
    QDesktopServices::openUrl(QUrl(withScheme(url), QUrl::TolerantMode));
}
