/*
 * Checks the line edit that records a keyboard shortcut: which key presses it takes, refuses with
 * a toast or ignores, and what it then shows and signals. It also checks that the global keyboard
 * hook pauses while the field has the focus. The toast, the table of interface texts and the hook
 * are shared by the whole process. init() therefore resets the toast before each run, and cases
 * that change the other two undo it at their end.
 */
#include "TestMain.h"
#include "TestSupport.h"

#include "LangHelper.h"
#include "qui/control/KeyLineEdit.h"
#include "qui/control/Toast.h"
#include "systems/IOsHelper.h"
#include "systems/KeyboardHook.h"
#include "systems/fake/FakeHooks.h"
#include "util/AppHelper.h"

#include <QMetaEnum>
#include <QSignalSpy>

// Test columns and QFETCH keep their values by meta type, so Qt::Key has to be declared as one.
Q_DECLARE_METATYPE(Qt::Key)

namespace {

const QString kNoDigits = QStringLiteral("快捷键不支持数字！");
const QString kNoBareKey = QStringLiteral("快捷键不支持单独数字或者字母！");

QString toastText()
{
    ToastDlg* dlg = Toast::instance()->dialog();
    // A hidden dialog counts as no toast, whatever text it may still hold.
    return dlg->isVisible() ? dlg->text() : QString();
}

} // namespace

class TestKeyLineEdit : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        Toast::instance()->setSuppressed(false);
        // A toast left visible by the previous data row would otherwise be taken for this one's.
        Toast::instance()->dialog()->hide();
    }

    void construction()
    {
        KeyLineEdit edit;
        QVERIFY(edit.isReadOnly());
        QCOMPARE(edit.focusPolicy(), Qt::StrongFocus);
        QCOMPARE(edit.key(), int(Qt::Key_unknown));
        QVERIFY(edit.sequence().isEmpty());
        QVERIFY(edit.isFreeMode());
        QCOMPARE(edit.inputMethodHints(), Qt::ImhNone);
    }

    void keyClicks_data()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("shown"); // empty: the field keeps "F9"
        QTest::addColumn<QString>("toast"); // empty: no toast

        // The empty string serves both columns: the field keeps its value, or no toast appears.
        const QString keep;
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        QTest::newRow("Ctrl+A") << Qt::Key_A << Qt::KeyboardModifiers(Qt::ControlModifier) << "Ctrl+A"
                                << keep;
        QTest::newRow("Shift+Alt+Z")
            << Qt::Key_Z << (Qt::ShiftModifier | Qt::AltModifier)
            << QKeySequence(Qt::SHIFT + Qt::ALT + Qt::Key_Z).toString(QKeySequence::NativeText) << keep;
        QTest::newRow("Ctrl+Shift+A")
            << Qt::Key_A << (Qt::ControlModifier | Qt::ShiftModifier) << "Ctrl+Shift+A" << keep;
        QTest::newRow("bare F5") << Qt::Key_F5 << none << "F5" << keep;
        QTest::newRow("bare Delete") << Qt::Key_Delete << none << "Del" << keep;
        QTest::newRow("bare Left") << Qt::Key_Left << none << "Left" << keep;
        // The keypad flag does not count as a modifier, or this would be refused like Alt+Left
        // below.
        QTest::newRow("keypad Delete")
            << Qt::Key_Delete << Qt::KeyboardModifiers(Qt::KeypadModifier) << "Del" << keep;
        QTest::newRow("Meta does not count: Meta+F5")
            << Qt::Key_F5 << Qt::KeyboardModifiers(Qt::MetaModifier) << "F5" << keep;
        QTest::newRow("Ctrl+5 refused")
            << Qt::Key_5 << Qt::KeyboardModifiers(Qt::ControlModifier) << keep << kNoDigits;
        // Together with Ctrl or Alt, function and arrow keys are refused with the same text as
        // digits, although they are accepted bare.
        QTest::newRow("Ctrl+F5 refused")
            << Qt::Key_F5 << Qt::KeyboardModifiers(Qt::ControlModifier) << keep << kNoDigits;
        QTest::newRow("Alt+Left refused")
            << Qt::Key_Left << Qt::KeyboardModifiers(Qt::AltModifier) << keep << kNoDigits;
        QTest::newRow("bare 7 refused") << Qt::Key_7 << none << keep << kNoBareKey;
        QTest::newRow("bare Q refused") << Qt::Key_Q << none << keep << kNoBareKey;
        QTest::newRow("Meta+A is a bare letter")
            << Qt::Key_A << Qt::KeyboardModifiers(Qt::MetaModifier) << keep << kNoBareKey;
        // These are ignored silently, with neither a change nor a toast. Key_Enter is the keypad
        // key; Key_Return is a different key and clears the field.
        for (Qt::Key k :
             {Qt::Key_Control, Qt::Key_Shift, Qt::Key_Alt, Qt::Key_Space, Qt::Key_Escape, Qt::Key_Tab,
              Qt::Key_Enter, Qt::Key_F20, Qt::Key_CapsLock, Qt::Key_Meta, Qt::Key_Super_L})
            QTest::newRow(QMetaEnum::fromType<Qt::Key>().valueToKey(k)) << k << none << keep << keep;
        // Pressing a modifier arrives as a key press of its own; it must not be taken for a
        // finished shortcut.
        QTest::newRow("Ctrl alone") << Qt::Key_Control << Qt::KeyboardModifiers(Qt::ControlModifier) << keep
                                    << keep;
    }
    void keyClicks()
    {
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, shown);
        QFETCH(QString, toast);

        KeyLineEdit edit;
        // Gives the field a known value first, so that a refused key can be seen to leave it
        // alone.
        QTest::keyClick(&edit, Qt::Key_F9);
        QCOMPARE(edit.text(), QStringLiteral("F9"));
        // Created after the F9 press, so that press is not counted.
        QSignalSpy spy(&edit, &KeyLineEdit::sigKeyChange);

        QTest::keyClick(&edit, key, modifiers);
        QCOMPARE(toastText(), toast);
        // Refused and ignored keys both end here; only the toast compared above tells them apart.
        if (shown.isEmpty()) {
            QCOMPARE(edit.text(), QStringLiteral("F9"));
            QCOMPARE(edit.key(), int(Qt::Key_F9));
            QCOMPARE(spy.size(), 0);
            return;
        }
        QCOMPARE(edit.text(), shown);
        QCOMPARE(edit.key(), int(key));
        QCOMPARE(edit.sequence().toString(QKeySequence::NativeText), shown);
        QCOMPARE(spy.size(), 1);
        // The signal passes on the modifiers as pressed: for Meta+F5 it includes Meta although the
        // text is just "F5".
        QCOMPARE(spy.at(0).at(0).value<Qt::KeyboardModifiers>(), modifiers);
        QCOMPARE(spy.at(0).at(1).toInt(), int(key));
        QCOMPARE(spy.at(0).at(2).toString(), shown);
    }

    void backspaceAndReturnClear_data()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::newRow("backspace") << Qt::Key_Backspace;
        QTest::newRow("return") << Qt::Key_Return;
    }
    void backspaceAndReturnClear()
    {
        QFETCH(Qt::Key, key);
        KeyLineEdit edit;
        QTest::keyClick(&edit, Qt::Key_B, Qt::ControlModifier);
        // Attached after Ctrl+B, so the zero below speaks of the clearing key alone: emptying the
        // field sends no signal.
        QSignalSpy spy(&edit, &KeyLineEdit::sigKeyChange);
        QTest::keyClick(&edit, key);
        QVERIFY(edit.text().isEmpty());
        QCOMPARE(edit.key(), int(Qt::Key_unknown));
        QVERIFY(edit.sequence().isEmpty());
        QCOMPARE(spy.size(), 0);
    }

    void refusalTextsComeFromTheUiTable()
    {
        TestSupport::TempAppDir dir;
        QVERIFY(TestSupport::writeFile(dir.filePath("en.json"), R"({"kjjbzc": "No single keys"})"));
        // The folder is passed with its trailing slash, and the file name follows from the
        // language.
        LangHelper::loadLangJson(dir.path() + "/", QStringLiteral("en"));
        KeyLineEdit edit;
        QTest::keyClick(&edit, Qt::Key_K);
        QCOMPARE(toastText(), QStringLiteral("No single keys"));
        // The table outlives the case, so an empty one is loaded in place of the changed text.
        QVERIFY(TestSupport::writeFile(dir.filePath("en.json"), "{}"));
        LangHelper::loadLangJson(dir.path() + "/", QStringLiteral("en"));
    }

    void hookPausedWhileEditing()
    {
        // The fake backend keeps the case from installing a real system-wide hook.
        KeyboardHook::setBackendFactory(&FakeHooks::createKeyboard);
        int calls = 0;
        AppHelper::osHelper()->registerKeyHandler(QStringLiteral("test"),
                                                  [&calls](int, int, int) { ++calls; });
        // Feeds an F1 press straight into the hook procedure. The tracked state is new each time,
        // so nothing is held over from an earlier press.
        const auto press = [] {
            KeyboardHook::KeyEvent event;
            event.vkCode = 0x70; // F1
            KeyboardHook::TrackedKeyState state;
            KeyboardHook::procedure(event, state);
        };

        QWidget window;
        auto* edit = new KeyLineEdit(&window);
        auto* other = new QLineEdit(&window);
        other->move(0, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Showing the window may focus the shortcut field, so the focus is moved away to start
        // with the hook running.
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        press();
        QCOMPARE(calls, 1);

        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        QVERIFY(KeyboardHook::isPaused());
        press();
        QCOMPARE(calls, 1); // the handlers do not run while the field edits
        // This event goes to the widget through Qt and not through the hook, so the field still
        // receives the key.
        QTest::keyClick(edit, Qt::Key_F1);
        QCOMPARE(edit->text(), QStringLiteral("F1"));

        other->setFocus();
        // Losing the focus resumes the hook; the wait allows for the focus change to be delivered.
        QTRY_VERIFY(!KeyboardHook::isPaused());
        press();
        QCOMPARE(calls, 2);

        // The handler refers to the local counter, so it must be gone before the function returns.
        AppHelper::osHelper()->unregisterKeyHandler(QStringLiteral("test"));
        KeyboardHook::setBackendFactory(nullptr);
    }
};

CORVANE_TEST_GUI_MAIN(TestKeyLineEdit)
#include "tst_keylineedit.moc"
