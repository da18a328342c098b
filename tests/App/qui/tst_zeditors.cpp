/*
 * Feeds the editors from three sides, from a record through refresh(), from code through setters,
 * and from simulated keys, clicks and focus events, then checks what is shown, what reaches the
 * record and whether the record's state changes. The number validators are called directly, with
 * no editor around them. Slots whose names end in _data supply the rows, and Qt Test runs the slot
 * of the same name without that ending once for each row. Records are declared ahead of the
 * editors bound to them, so they outlive them.
 */
#include "FormRecord.h"
#include "TestMain.h"
#include "qui/control/ZCheckBox.h"
#include "qui/control/ZDateTimeEdit.h"
#include "qui/control/ZTextBox.h"
#include "qui/control/ZTextEdit.h"
#include "qui/control/ZValidator.h"

#include <QFocusEvent>
#include <QSignalSpy>

// Test columns travel as QVariant, so addColumn and QFETCH need this enum registered as a
// metatype.
Q_DECLARE_METATYPE(QValidator::State)

namespace {

// Delivers the event straight to the widget, which therefore needs neither a visible window nor
// real focus. sendEvent returns after the handling is done and takes no ownership, so the event
// may live on the stack.
void focusOut(QWidget* widget)
{
    QFocusEvent event(QEvent::FocusOut);
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

// The text, check box, text edit and date-time editors and the number validators.
class TestZEditors : public QObject
{
    Q_OBJECT

private slots:
    void doubleValidator_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("pos");
        QTest::addColumn<double>("bottom");
        QTest::addColumn<double>("top");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QValidator::State>("expected");
        QTest::newRow("empty") << "" << 0 << 0.0 << 10.0 << 2 << QValidator::Intermediate;
        // The character before position 4 is a zero, and that alone gives Intermediate: 0.50 is
        // above the top of 0.4 and has two decimals where one is allowed, yet neither is held
        // against it.
        QTest::newRow("a zero before the cursor")
            << "0.50" << 4 << 0.0 << 0.4 << 1 << QValidator::Intermediate;
        // 0 lies below the bottom of 1, but the unfinished text is let through so that typing can
        // go on.
        QTest::newRow("zero dot being typed") << "0." << 2 << 1.0 << 10.0 << 2 << QValidator::Intermediate;
        QTest::newRow("lone minus, negatives allowed")
            << "-" << 1 << -5.0 << 10.0 << 2 << QValidator::Intermediate;
        // The minus depends on the bottom: with -5 it may start a number, with 0 it cannot.
        QTest::newRow("lone minus, no negatives") << "-" << 1 << 0.0 << 10.0 << 2 << QValidator::Invalid;
        QTest::newRow("not a number") << "1a" << 2 << 0.0 << 10.0 << 2 << QValidator::Invalid;
        QTest::newRow("in range, one decimal") << "1.2" << 3 << 0.0 << 2.0 << 1 << QValidator::Acceptable;
        QTest::newRow("above top") << "1.2" << 3 << 0.0 << 1.0 << 1 << QValidator::Invalid;
        QTest::newRow("below bottom") << "1.2" << 3 << 1.5 << 3.0 << 1 << QValidator::Invalid;
        QTest::newRow("too many decimals") << "1.25" << 4 << 0.0 << 2.0 << 1 << QValidator::Invalid;
        // The input exceeds the top by 0.0000005 and still passes. Ten decimals are allowed so
        // that its seven digits do not decide the result.
        QTest::newRow("within the tolerance of top")
            << "2.0000005" << 9 << 0.0 << 2.0 << 10 << QValidator::Acceptable;
        // Position 1 has the "1" before it, so the zero further on does not matter and the range
        // check decides.
        QTest::newRow("cursor not after a zero") << "10.5" << 1 << 0.0 << 20.0 << 1 << QValidator::Acceptable;
    }
    void doubleValidator()
    {
        QFETCH(QString, input);
        QFETCH(int, pos);
        QFETCH(double, bottom);
        QFETCH(double, top);
        QFETCH(int, decimals);
        ZDoubleValidator validator(bottom, top, decimals, nullptr);
        QFETCH(QValidator::State, expected);
        // validate() takes the text and the cursor position by non-const reference, so both must
        // be local variables and not literals.
        QCOMPARE(validator.validate(input, pos), expected);
    }

    void intValidator_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("pos");
        QTest::addColumn<QValidator::State>("expected");
        QTest::newRow("two zeros typed first") << "00" << 2 << QValidator::Invalid;
        // The text is the same as in the row above; only the cursor differs, so two zeros are
        // refused just when the cursor stands behind them.
        QTest::newRow("two zeros, cursor elsewhere") << "00" << 1 << QValidator::Acceptable;
        QTest::newRow("zero") << "0" << 1 << QValidator::Acceptable;
        QTest::newRow("number") << "100" << 3 << QValidator::Acceptable;
        QTest::newRow("letters") << "1x" << 2 << QValidator::Invalid;
    }
    void intValidator()
    {
        QFETCH(QString, input);
        QFETCH(int, pos);
        ZIntValidator validator(nullptr);
        QFETCH(QValidator::State, expected);
        QCOMPARE(validator.validate(input, pos), expected);
    }

    void textBoxConfiguresFromFieldKind_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("validatorClass");
        QTest::addColumn<int>("maxLength");
        QTest::newRow("integer") << "count"
                                 << "ZIntValidator" << 11;
        QTest::newRow("double") << "ratio"
                                << "ZDoubleValidator" << 15;
        QTest::newRow("text") << "name"
                              << "" << 40;
    }
    void textBoxConfiguresFromFieldKind()
    {
        QFETCH(QString, field);
        FormRecord record;
        ZTextBox box;
        box.bind(&record, {field});
        // Binding alone configures nothing; the first refresh looks at the kind of field and sets
        // up the validator and the length.
        QVERIFY(!box.isValidatorSet());
        box.refresh();
        // True for the text field as well, where validator() is null: the flag says that the
        // configuring was done, not that a validator exists.
        QVERIFY(box.isValidatorSet());
        const QValidator* validator = box.validator();
        QFETCH(QString, validatorClass);
        QCOMPARE(validator ? QString::fromLatin1(validator->metaObject()->className()) : QString(),
                 validatorClass);
        QFETCH(int, maxLength);
        QCOMPARE(box.maxLength(), maxLength);

        // A new key configures again, replacing the validator it owned.
        box.setOptionKey(QStringLiteral("Other"));
        // The box is the parent of its validator, so one left behind by the second configuring
        // would make this count 2.
        QCOMPARE(box.findChildren<QValidator*>().size(), validator ? 1 : 0);
    }

    void textBoxShowsAndWritesBack()
    {
        FormRecord record;
        record.ratio = 3.14159;
        ZTextBox box;
        // Limits the text shown: 3.14159 appears as 3.14.
        box.setDecimals(2);
        // The name differs in case from the field "ratio" used elsewhere, and the binding must
        // still find it.
        box.bind(&record, {QStringLiteral("RATIO")});
        box.refresh();
        QCOMPARE(box.text(), QStringLiteral("3.14"));

        box.clear();
        // Key clicks pass through the widget's event handling like real typing and so write back,
        // which setText does not do.
        QTest::keyClicks(&box, "2.5");
        QCOMPARE(record.ratio, 2.5);
        QCOMPARE(record.state(), int(DataCore::StateChanged));

        // A null field shows empty; a missing one too, and the box stays live.
        record.count = Meta_Field::NullInt;
        box.bind(&record, {QStringLiteral("count")});
        box.refresh();
        QCOMPARE(box.text(), QString());
        box.bind(&record, {QStringLiteral("missing")});
        box.refresh();
        QCOMPARE(box.text(), QString());
        // Signals left blocked after finding no field would make the box deaf to later typing.
        QVERIFY(!box.signalsBlocked());
    }

    void textBoxClampsOnFocusOut_data()
    {
        QTest::addColumn<QVariant>("minimum");
        QTest::addColumn<QVariant>("maximum");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("stored"); // the record's field afterwards
        // An invalid QVariant stands for a limit that is not set.
        const QVariant none;
        // The record starts with count 3 and ratio 1.
        QTest::newRow("int at the minimum is written") << QVariant(10) << none << "count"
                                                       << "10"
                                                       << "10"
                                                       << "10";
        QTest::newRow("int below the minimum") << QVariant(10) << none << "count"
                                               << "5"
                                               << "10"
                                               << "10";
        // The record still holds 3 because setText does not write and leaving the box writes only
        // when a limit is reached, as 10 and 5 do in the rows above.
        QTest::newRow("int above the minimum stays") << QVariant(10) << none << "count"
                                                     << "11"
                                                     << "11"
                                                     << "3";
        // The clamped number is rendered anew, so "3.500" becomes "2", not "2.000".
        QTest::newRow("double above the maximum") << QVariant(0.5) << QVariant(2.0) << "ratio"
                                                  << "3.500"
                                                  << "2"
                                                  << "2";
        QTest::newRow("double below the minimum") << QVariant(0.5) << QVariant(2.0) << "ratio"
                                                  << "0.1"
                                                  << "0.5"
                                                  << "0.5";
        // The trailing zero goes from the text, but 1.5 lies between the limits, so the record
        // keeps its 1.
        QTest::newRow("double in range is only tidied") << QVariant(0.5) << QVariant(2.0) << "ratio"
                                                        << "1.50"
                                                        << "1.5"
                                                        << "1";
        QTest::newRow("trailing dot goes") << QVariant(0.5) << QVariant(8.0) << "ratio"
                                           << "4."
                                           << "4"
                                           << "1";
        // A missing maximum must not be read as zero, or 3.5 would be pulled down.
        QTest::newRow("no maximum: no ceiling") << QVariant(0.5) << none << "ratio"
                                                << "3.5"
                                                << "3.5"
                                                << "1";
        QTest::newRow("no maximum, large value") << QVariant(0.0) << none << "ratio"
                                                 << "1250"
                                                 << "1250"
                                                 << "1";
        // Without a minimum the whole check is skipped, even though a maximum is set.
        QTest::newRow("no minimum: nothing") << none << QVariant(2.0) << "ratio"
                                             << "-5"
                                             << "-5"
                                             << "1";
        QTest::newRow("empty text: nothing") << QVariant(10) << none << "count"
                                             << ""
                                             << ""
                                             << "3";
        // The type of the limit counts, not just its content: the string "1" is no number limit,
        // so 0 is not raised to 1.
        QTest::newRow("text minimum: nothing") << QVariant(QStringLiteral("1")) << none << "count"
                                               << "0"
                                               << "0"
                                               << "3";
    }
    void textBoxClampsOnFocusOut()
    {
        QFETCH(QString, field);
        FormRecord record;
        record.count = 3;
        record.ratio = 1.0;
        ZTextBox box;
        box.bind(&record, {field});
        QFETCH(QVariant, minimum);
        box.setMinimum(minimum);
        QFETCH(QVariant, maximum);
        box.setMaximum(maximum);
        QFETCH(QString, typed);
        box.setText(typed); // shown, not written
        focusOut(&box);
        QFETCH(QString, shown);
        QCOMPARE(box.text(), shown);
        QFETCH(QString, stored);
        // Comparing as text lets integer and double fields share one column; the double 2.0 reads
        // "2".
        QCOMPARE(record.getValue(field).toString(), stored);
    }

    void textEditKeepsItsLength()
    {
        FormRecord record;
        ZTextEdit edit;
        edit.bind(&record, {QStringLiteral("name")});
        const QString full(500, QLatin1Char('a'));
        // Unlike setText on the text box, setting the text here writes to the record. The 500
        // characters just fill the default limit.
        edit.setPlainText(full);
        QCOMPARE(record.name, full);

        QTextCursor cursor = edit.textCursor();
        // With the cursor inside the text, the test can tell whether the new character or the last
        // one is dropped.
        cursor.setPosition(10);
        edit.setTextCursor(cursor);
        // The x would make 501 characters. It is the one taken out again, and the cursor returns
        // to 10, so neither text nor record changes.
        QTest::keyClick(&edit, Qt::Key_X);
        QCOMPARE(edit.toPlainText(), full);
        QCOMPARE(edit.textCursor().position(), 10);
        QCOMPARE(record.name, full);

        // Text set from code, cursor at its start: the tail goes.
        edit.setMaxLength(4);
        edit.setPlainText(QStringLiteral("abcdefgh"));
        // Of the eight characters the first four stay, and the record gets the shortened text too.
        QCOMPARE(edit.toPlainText(), QStringLiteral("abcd"));
        QCOMPARE(record.name, QStringLiteral("abcd"));

        record.name = QStringLiteral("from the record");
        // The limit is raised before the refresh because the record's text has 15 characters and a
        // limit of 4 would cut it.
        edit.setMaxLength(500);
        edit.refresh();
        QCOMPARE(edit.toPlainText(), QStringLiteral("from the record"));
    }

    void dateTimeEditRules()
    {
        FormRecord record;
        ZDateTimeEdit edit;
        QVERIFY(!edit.isEnabled());
        // A new editor starts disabled and silent, so it cannot send out its initial date as if it
        // were a user's edit.
        QVERIFY(edit.signalsBlocked());

        edit.refresh(); // unbound: still disabled, but no longer silent
        QVERIFY(!edit.isEnabled());
        QVERIFY(!edit.signalsBlocked());

        // A date without a time is read as midnight.
        record.stamp = QStringLiteral("2024-03-05");
        edit.bind(&record, {QStringLiteral("stamp")});
        edit.refresh();
        QVERIFY(edit.isEnabled());
        QVERIFY(edit.calendarPopup());
        QCOMPARE(edit.dateTime(), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));

        record.stamp = QStringLiteral("2023-12-31 23:59:58");
        edit.refresh();
        QCOMPARE(edit.dateTime(), QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58)));

        // Text in another format leaves the display as it was and is not overwritten in the
        // record. The 23:59:58 from the step before proves it: a date read without a time would
        // show midnight.
        record.stamp = QStringLiteral("31/12/2023");
        edit.refresh();
        QCOMPARE(edit.dateTime(), QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58)));
        QCOMPARE(record.stamp, QStringLiteral("31/12/2023"));

        // A change made here is written in the long form with leading zeros, whatever form the
        // field held before.
        edit.setDateTime(QDateTime(QDate(2022, 1, 2), QTime(3, 4, 5)));
        QCOMPARE(record.stamp, QStringLiteral("2022-01-02 03:04:05"));
    }

    void dateTimeAttributeLimitsToAnHourAhead_data()
    {
        QTest::addColumn<QString>("attribute");
        QTest::addColumn<bool>("limited");
        QTest::newRow("rule") << "DATETIMECHECK|LESSNOW" << true;
        // The text is read in pairs of name and value, so width|20 is passed over and the second
        // pair gives the rule.
        QTest::newRow("any case, among others") << "width|20|DateTimeCheck|lessNow" << true;
        QTest::newRow("other value") << "DATETIMECHECK|MORENOW" << false;
        QTest::newRow("name without value") << "DATETIMECHECK" << false;
        // The leading bar makes an empty first part and shifts the pairs: DATETIMECHECK becomes
        // the value of an empty name and LESSNOW has no partner, so no limit is set.
        QTest::newRow("empty parts kept") << "|DATETIMECHECK|LESSNOW" << false;
    }
    void dateTimeAttributeLimitsToAnHourAhead()
    {
        ZDateTimeEdit edit;
        // Kept from before the call, because a row without a limit must leave the editor's own
        // maximum untouched.
        const QDateTime before = edit.maximumDateTime();
        const QDateTime now = QDateTime::currentDateTime();
        QFETCH(QString, attribute);
        edit.applyAttribute(attribute);
        QFETCH(bool, limited);
        if (limited) {
            // The editor reads the clock slightly later than the test does, so up to two seconds
            // of difference are accepted around now plus 3600 seconds.
            QVERIFY(qAbs(edit.maximumDateTime().secsTo(now.addSecs(3600))) <= 2);
        } else {
            QCOMPARE(edit.maximumDateTime(), before);
        }
    }

    void checkBoxRefreshAndWriteBack()
    {
        FormRecord record;
        record.enabled = true;
        ZCheckBox box;
        QSignalSpy changes(&box, &QCheckBox::stateChanged);
        box.bind(&record, {QStringLiteral("enabled")});
        box.refresh();
        QVERIFY(box.isChecked());
        // A refresh is announced here, where the combo box stays silent, but it must not count as
        // an edit of the record.
        QCOMPARE(changes.count(), 1);                      // watchers see it
        QCOMPARE(record.state(), int(DataCore::StateNew)); // nothing written

        box.click();
        QCOMPARE(record.enabled, false);
        QCOMPARE(record.state(), int(DataCore::StateChanged));

        // A record without the field: unchecked silently, nothing written.
        box.setChecked(true);
        // The click left the record changed, so its state is set back; only then can the last
        // check show that the refresh wrote nothing.
        record.setState(DataCore::StateNew);
        // Taken after the box was checked from code, so that just the signals of the refresh are
        // measured.
        const int seen = changes.count();
        box.bind(&record, {QStringLiteral("missing")});
        box.refresh();
        QVERIFY(!box.isChecked());
        QCOMPARE(changes.count(), seen);
        QCOMPARE(record.state(), int(DataCore::StateNew));
    }
};

CORVANE_TEST_GUI_MAIN(TestZEditors)
#include "tst_zeditors.moc"
