/*
 * Checks records built on DataCore: the exact JSON they write, how they read it back, and how a
 * change by field name reaches state and listeners. The common path for setValue is to find the
 * field ignoring case, convert the value to the field's type, compare it with what is stored, and
 * only on a difference write, mark the record changed and call the listeners. JSON input takes
 * another path, with exact key matching and no listener calls. Later tests cover batch updates,
 * variant maps, equality and the display texts of recordings. The tests share no members, so they
 * can run singly or in another order.
 */
#include "SampleRecord.h"
#include "TestMain.h"
#include "orm/data/AudioRecordVO.h"
#include "orm/data/BaseVO.h"
#include "orm/data/HotwordVO.h"
#include "orm/data/KeywordVO.h"
#include "orm/data/UserVO.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

// Lets QTest columns and QFETCH carry a record through the base pointer. The column type has to
// match exactly, so the rows convert a shared_ptr to a derived record explicitly before streaming
// it.
Q_DECLARE_METATYPE(std::shared_ptr<DataCore>)

namespace {

// Malformed text gives an empty object rather than an error, so a typo in a JSON literal shows up
// as a record that stayed new and unfilled.
QJsonObject object(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

// One notification as a listener received it. newValue holds the variant the caller passed, before
// conversion to the field's type.
struct Call
{
    QString field;
    QVariant oldValue;
    QVariant newValue;
};

// 2^53 + 1, the first positive integer a double cannot hold. Passing through a double would turn
// it into 9007199254740992, so an exact match shows that the number stayed a 64-bit integer all
// the way.
const qint64 kBeyondDouble = 9007199254740993LL;

} // namespace

class TestDataCore : public QObject
{
    Q_OBJECT

private slots:
    // Expected values are whole byte strings: compact JSON with keys in code-unit order. A change
    // in key order, spacing or number format therefore fails here even if the JSON still means the
    // same.
    void toJsonExact_data()
    {
        QTest::addColumn<std::shared_ptr<DataCore>>("record");
        QTest::addColumn<bool>("percentEncode");
        QTest::addColumn<QByteArray>("expected");

        auto vo = std::make_shared<BaseVO>();
        QTest::newRow("new BaseVO") << std::shared_ptr<DataCore>(vo) << false
                                    << QByteArray(R"({"entityType":"Base","id":0})");

        auto nullId = std::make_shared<BaseVO>();
        // The null marker drops the key altogether; neither a JSON null nor the marker's number is
        // written. The plain 0 in the row before is a real value and stays.
        nullId->id = Meta_Field::NullInt64;
        QTest::newRow("null id left out")
            << std::shared_ptr<DataCore>(nullId) << false << QByteArray(R"({"entityType":"Base"})");

        auto bigId = std::make_shared<BaseVO>();
        bigId->id = kBeyondDouble;
        QTest::newRow("id beyond a double") << std::shared_ptr<DataCore>(bigId) << false
                                            << QByteArray(R"({"entityType":"Base","id":9007199254740993})");

        QTest::newRow("new UserVO")
            << std::shared_ptr<DataCore>(std::make_shared<UserVO>()) << false
            << QByteArray(R"({"address":"","entityType":"Base","id":0,"name":"","phone":""})");

        // Encoding is switched on, yet the texts stay readable because no UserVO field is marked
        // for it. What remains is JSON escaping: the quotes and the backslash get a backslash, and
        // the Chinese characters are written as plain UTF-8.
        auto user = std::make_shared<UserVO>();
        user->id = 42;
        user->name = QStringLiteral("张三 \"Z\"");
        user->phone = QStringLiteral("13800000000");
        user->address = QStringLiteral("a\\b");
        QTest::newRow("filled UserVO")
            << std::shared_ptr<DataCore>(user) << true
            << QByteArray("{\"address\":\"a\\\\b\",\"entityType\":\"Base\",\"id\":42,"
                          "\"name\":\"张三 \\\"Z\\\"\",\"phone\":\"13800000000\"}");

        // The id here is the recording's own text id, hence "" and not 0. An empty text stays in
        // the output, while recordTime is a date-time field and drops out when empty.
        QTest::newRow("new AudioRecordVO has no recordTime")
            << std::shared_ptr<DataCore>(std::make_shared<AudioRecordVO>()) << false
            << QByteArray(
                   R"({"attr1":"","attr2":"","channalname":"","content":"","createTime":0,)"
                   R"("createTimeStr":"","duration":"","durationStr":"","entityType":"Base",)"
                   R"("filename":"","filepath":"","id":"","location":"","ossPath":"","productname":"",)"
                   R"("recordTitle":"","status":"","translatedText":"","userid":0})");

        // Null numbers and an empty date-time are left out, texts and bools stay;
        // "Label" sorts before the lower-case names.
        auto sample = std::make_shared<SampleRecord>();
        sample->number = Meta_Field::NullInt;
        sample->ratio = Meta_Field::NullDouble;
        sample->big = -3;
        QTest::newRow("settings-style record")
            << std::shared_ptr<DataCore>(sample) << false
            << QByteArray(
                   R"({"Label":"","big":-3,"entityType":"DataCore","flag":false,"name":"","note":""})");

        // Only note is marked for percent-encoding. Its digits need no escaping, so the text comes
        // out as "12" in quotes, while number and ratio remain bare JSON numbers.
        auto filled = std::make_shared<SampleRecord>();
        filled->number = 7;
        filled->ratio = 0.5;
        filled->flag = true;
        filled->when = QStringLiteral("2024-01-02");
        filled->note = QStringLiteral("12");
        QTest::newRow("percent-encoded field becomes a string")
            << std::shared_ptr<DataCore>(filled) << true
            << QByteArray(R"({"Label":"","big":0,"entityType":"DataCore","flag":true,"name":"","note":"12",)"
                          R"("number":7,"ratio":0.5,"when":"2024-01-02"})");
    }
    void toJsonExact()
    {
        QFETCH(std::shared_ptr<DataCore>, record);
        QFETCH(bool, percentEncode);
        QFETCH(QByteArray, expected);
        QCOMPARE(record->toJson(percentEncode), expected);
        // Checked after the byte comparison, this shows that the output is also a parsable JSON
        // object and not merely equal to a mistyped literal.
        QVERIFY(QJsonDocument::fromJson(expected).isObject());
    }

    // Numbers must survive both directions. Writing again from the record that was read back
    // compares all the written fields at once, not just the three looked at by name.
    void filledRecordingKeepsNumbersExact()
    {
        AudioRecordVO recording;
        recording.recordTime = QStringLiteral("2024-02-29 10:00:00");
        recording.createTime = 1709200800000LL;
        recording.userid = kBeyondDouble;
        const QByteArray json = recording.toJson(false);
        QVERIFY(json.contains(R"("recordTime":"2024-02-29 10:00:00")"));
        QVERIFY(json.contains(R"("createTime":1709200800000)"));
        QVERIFY(json.contains(R"("userid":9007199254740993)"));

        AudioRecordVO back;
        back.fromJson(object(json));
        QCOMPARE(back.userid, kBeyondDouble);
        QCOMPARE(back.toJson(false), json);
    }

    // Encoding needs two things: the argument to toJson and the mark on the field. Reading takes
    // no such argument; fromJson decodes the marked fields by itself.
    void percentEncodingRoundTrip()
    {
        // The index field is marked, so its number 2 travels as the string "2", while id stays a
        // bare 5. Text is encoded by UTF-8 byte: 你 is the three bytes E4 BD A0 and becomes
        // %E4%BD%A0.
        HotwordVO word;
        word.id = 5;
        word.index = 2;
        word.hotword = QStringLiteral("你好");
        QCOMPARE(word.toJson(true),
                 QByteArray(R"({"entityType":"Base","hotword":"%E4%BD%A0%E5%A5%BD","id":5,"index":"2"})"));

        // Both texts contain a space, and the path adds a colon and slashes. These become %20, %3A
        // and %2F, while letters and the dot pass through unchanged.
        KeywordVO keyword(0, QStringLiteral("打开 记事本"), QStringLiteral("C:/a b/x.exe"), QString());
        const QByteArray encoded = keyword.toJson(true);
        QVERIFY2(encoded.contains(R"("keyword":"%E6%89%93%E5%BC%80%20%E8%AE%B0%E4%BA%8B%E6%9C%AC")"),
                 encoded.constData());
        QVERIFY(encoded.contains(R"("content":"C%3A%2Fa%20b%2Fx.exe")"));
        QVERIFY(encoded.contains(R"("keywordType":0)")); // not encoded: stays a number
        QVERIFY(!encoded.contains(' '));

        KeywordVO back;
        back.fromJson(object(encoded));
        QCOMPARE(back.keyword, keyword.keyword);
        QCOMPARE(back.content, keyword.content);
        QCOMPARE(back.keywordType, 0);
        QCOMPARE(back.id, qint64(0));

        // Without encoding the text travels as it is.
        QVERIFY(keyword.toJson(false).contains(QStringLiteral("\"keyword\":\"打开 记事本\"").toUtf8()));

        // An encoded field is read as text: a JSON number there holds no value.
        HotwordVO fromNumber;
        // The refused number leaves index at the null marker instead of 2, and it does not stop
        // hotword in the same object from being read. Plain text without percent signs decodes to
        // itself.
        fromNumber.fromJson(object(R"({"index":2,"hotword":"x"})"));
        QCOMPARE(fromNumber.index, Meta_Field::NullInt);
        QCOMPARE(fromNumber.hotword, QStringLiteral("x"));
    }

    // Follows the state through reading. An empty object leaves the record new, whereas an object
    // with a key makes it loaded, even if no field takes the value.
    void fromJsonRulesAndStates()
    {
        SampleRecord r;
        r.fromJson(QJsonObject());
        QCOMPARE(r.state(), int(DataCore::StateNew));
        r.fromJson(object(R"({"unknown":1})"));
        QCOMPARE(r.state(), int(DataCore::StateLoaded));

        // JSON keys match exactly; names given to setValue do not.
        SampleRecord cased;
        cased.fromJson(object(R"({"Name":"x","label":"y","number":3})"));
        QCOMPARE(cased.name, QString());
        QCOMPARE(cased.label, QString());
        QCOMPARE(cased.number, 3);
        // The same capitalised name that fromJson passed over finds the field here, and the write
        // moves the record from loaded to changed.
        cased.setValue(QStringLiteral("Name"), QStringLiteral("x"));
        QCOMPARE(cased.name, QStringLiteral("x"));
        QCOMPARE(cased.state(), int(DataCore::StateChanged));

        // Filling from JSON tells no listener.
        int calls = 0;
        cased.addListener([&](const QString&, const QVariant&, const QVariant&) { ++calls; });
        // Refilling also takes the record from changed back to loaded, so the mark left by the
        // earlier setValue is gone.
        cased.fromJson(object(R"({"number":9})"));
        QCOMPARE(cased.number, 9);
        QCOMPARE(calls, 0);
        QCOMPARE(cased.state(), int(DataCore::StateLoaded));

        // AudioRecordVO has a text id that hides the numeric one of BaseVO. The JSON key "id" must
        // reach the text id and leave the hidden one at 0. A date without a time is kept as given,
        // with nothing appended.
        AudioRecordVO recording;
        recording.fromJson(
            object(R"({"id":"abc","userid":12,"recordTime":"2024-02-29","createTime":9007199254740993})"));
        QCOMPARE(recording.id, QStringLiteral("abc"));
        QCOMPARE(recording.userid, qint64(12));
        QCOMPARE(recording.recordTime, QStringLiteral("2024-02-29"));
        QCOMPARE(recording.createTime, kBeyondDouble);
        QCOMPARE(recording.BaseVO::id, qint64(0));

        // The constructor taking JSON follows the same state rules as fromJson: loaded for an
        // object with keys, new for an empty one. Fields missing from the object keep their
        // defaults.
        const UserVO user(object(R"({"id":5,"name":"x"})"));
        QCOMPARE(user.id, qint64(5));
        QCOMPARE(user.name, QStringLiteral("x"));
        QCOMPARE(user.phone, QString());
        QCOMPARE(user.state(), int(DataCore::StateLoaded));
        QCOMPARE(UserVO(QJsonObject()).state(), int(DataCore::StateNew));
    }

    // In the state column 0 is a new record and 1 a loaded one. Only the first element of an array
    // is read; an empty array and malformed text leave the record as it was built.
    void fromJsonText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<int>("state");
        QTest::newRow("object") << R"({"id":9007199254740993})" << kBeyondDouble << 1;
        QTest::newRow("array takes the first") << R"([{"id":3},{"id":4}])" << qint64(3) << 1;
        QTest::newRow("empty array") << "[]" << qint64(0) << 0;
        QTest::newRow("malformed") << "{" << qint64(0) << 0;
    }
    void fromJsonText()
    {
        QFETCH(QString, text);
        QFETCH(qint64, id);
        QFETCH(int, state);
        UserVO user;
        user.fromJsonText(text);
        QCOMPARE(user.id, id);
        QCOMPARE(user.state(), state);
        if (state == 1) // an id read from text is written back unchanged
            QVERIFY(user.toJson(false).contains(QByteArray("\"id\":") + QByteArray::number(id)));
    }

    // States are given as numbers: 0 new, 1 loaded, 2 changed, 5 destroyed. In the rows where
    // called is false, stored and stateAfter repeat the starting values, because a write without
    // effect must not mark the record as changed.
    void listeners_data()
    {
        QTest::addColumn<int>("initial");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("called");
        QTest::addColumn<QVariant>("oldValue");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("stateAfter");

        // The text "5" converts to the 5 already stored, so it counts as no change although the
        // variant types differ.
        QTest::newRow("same text") << 5 << 0 << "number" << QVariant("5") << false << QVariant() << 5 << 0;
        QTest::newRow("same number") << 5 << 1 << "number" << QVariant(5) << false << QVariant() << 5 << 1;
        // The old value is reported in the field's type, as the int 5, while the new one stays the
        // text "6" that the caller gave.
        QTest::newRow("new text") << 5 << 0 << "number" << QVariant("6") << true << QVariant(5) << 6 << 2;
        QTest::newRow("new number") << 5 << 1 << "number" << QVariant(7) << true << QVariant(5) << 7 << 2;
        QTest::newRow("name in other case")
            << 5 << 0 << "NUMBER" << QVariant("6") << true << QVariant(5) << 6 << 2;
        // A field holding the null marker has no value, so the listener gets an invalid variant as
        // the old value and never sees the marker number.
        QTest::newRow("from no value")
            << Meta_Field::NullInt << 0 << "number" << QVariant("1") << true << QVariant() << 1 << 2;
        // Nothing is stored in these, so nobody is told of a change.
        QTest::newRow("marker as text on a null field")
            << Meta_Field::NullInt << 0 << "number" << QVariant("2147483647") << false << QVariant()
            << Meta_Field::NullInt << 0;
        // Compared as they would be stored: the field holds that value already.
        QTest::newRow("empty text on a null number") << Meta_Field::NullInt << 0 << "number" << QVariant("")
                                                     << false << QVariant() << Meta_Field::NullInt << 0;
        // Text that is not an integer counts as 0 for an int field, whereas empty text counts as
        // null. The field holds 0 already, so neither this row nor the next two change it.
        QTest::newRow("letters on an int holding 0")
            << 0 << 1 << "number" << QVariant("abc") << false << QVariant() << 0 << 1;
        QTest::newRow("0.0 on an int holding 0")
            << 0 << 1 << "number" << QVariant("0.0") << false << QVariant() << 0 << 1;
        QTest::newRow("a double 0.4 on an int holding 0")
            << 0 << 1 << "number" << QVariant(0.4) << false << QVariant() << 0 << 1;
        QTest::newRow("no value on a null number") << Meta_Field::NullInt << 0 << "number" << QVariant()
                                                   << false << QVariant() << Meta_Field::NullInt << 0;
        QTest::newRow("unknown field") << 5 << 0 << "nope" << QVariant("1") << false << QVariant() << 5 << 0;
        // A destroyed record ignores the write even though 6 differs from 5, and it keeps its
        // state.
        QTest::newRow("destroyed record")
            << 5 << 5 << "number" << QVariant("6") << false << QVariant() << 5 << 5;
    }
    // Runs one setValue against two listeners and checks the stored number, the state and what was
    // reported. Values are written to the member directly at the start, which bypasses conversion,
    // state and listeners.
    void listeners()
    {
        QFETCH(int, initial);
        QFETCH(int, state);
        QFETCH(QString, name);
        QFETCH(QVariant, value);
        QFETCH(bool, called);
        QFETCH(QVariant, oldValue);
        QFETCH(int, stored);
        QFETCH(int, stateAfter);

        SampleRecord r;
        r.number = initial;
        // Set after the member and before the listeners are added, so the only change they can see
        // is the one made by setValue below.
        r.setState(state);
        QVector<Call> first;
        QVector<Call> second;
        r.addListener([&](const QString& f, const QVariant& o, const QVariant& n) {
            first.append({f, o, n});
        });
        r.addListener([&](const QString& f, const QVariant& o, const QVariant& n) {
            // Listeners run in the order they were added, so the first has one entry more at this
            // point. A failed comparison returns from the lambda only; second then stays shorter,
            // and the size check after the call fails too.
            QCOMPARE(first.size(), second.size() + 1); // after the first listener
            QCOMPARE(r.number, stored);                // and after the write
            second.append({f, o, n});
        });

        // setValue accepts text and variants separately. Text rows go through the text form and
        // the others through the variant form, so one table covers both.
        if (value.userType() == QMetaType::QString)
            r.setValue(name, value.toString());
        else
            r.setValue(name, value);

        QCOMPARE(r.number, stored);
        QCOMPARE(r.state(), stateAfter);
        QCOMPARE(first.size(), called ? 1 : 0);
        QCOMPARE(second.size(), first.size());
        if (called) {
            // The listener gets the name as the caller spelled it: the row with "NUMBER" reports
            // "NUMBER", not the declared "number".
            QCOMPARE(first.first().field, name);
            QCOMPARE(first.first().oldValue, oldValue);
            QCOMPARE(first.first().oldValue.isValid(), oldValue.isValid());
            QCOMPARE(first.first().newValue, value);
            // Comparing variants may convert between types, so equality alone would not show that
            // the original type was handed on.
            QCOMPARE(first.first().newValue.userType(), value.userType());
        }
    }

    // The other forms compare after their own conversion too.
    void noChangeAfterConversion_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty text on a null double") << "ratio"
                                                     << "";
        QTest::newRow("1 on a double holding 1.0") << "ratio"
                                                   << "1";
        QTest::newRow("1.000 on a double holding 1.0") << "ratio"
                                                       << "1.000";
        QTest::newRow("empty text on a null qint64") << "big"
                                                     << "";
        // The text "yes" reads as true, which the flag already is.
        QTest::newRow("yes on a true bool") << "flag"
                                            << "yes";
        QTest::newRow("empty text on an empty text") << "Label"
                                                     << "";
    }
    // One record serves all the rows: the text decides whether ratio starts as null or as 1.0, and
    // big always starts as null. "1.000" then becomes 1.0 and equals the stored value.
    void noChangeAfterConversion()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        SampleRecord r;
        r.ratio = text.isEmpty() ? Meta_Field::NullDouble : 1.0;
        r.big = Meta_Field::NullInt64;
        r.flag = true;
        r.setState(DataCore::StateLoaded);
        int calls = 0;
        r.addListener([&](const QString&, const QVariant&, const QVariant&) { ++calls; });
        // Comparing the JSON of the whole record also catches a value written to a field other
        // than the one named.
        const QByteArray before = r.toJson(false);
        r.setValue(field, text);
        QCOMPARE(calls, 0);
        QCOMPARE(r.state(), int(DataCore::StateLoaded));
        QCOMPARE(r.toJson(false), before);
    }

    // A listener may add another while listeners are being called. The first change gives early 1
    // and late 0. The second runs the one added before and adds one more, which waits in turn, so
    // late is 1 and not 2.
    void listenerAddedDuringPassWaitsForNextChange()
    {
        SampleRecord r;
        int late = 0;
        int early = 0;
        r.addListener([&](const QString&, const QVariant&, const QVariant&) {
            ++early;
            r.addListener([&](const QString&, const QVariant&, const QVariant&) { ++late; });
        });
        r.setValue("name", "a");
        QCOMPARE(early, 1);
        QCOMPARE(late, 0);
        r.setValue("name", "b");
        QCOMPARE(late, 1);
    }

    // Copying and cloning take over the field values but neither the state nor the listeners.
    // Changing the copy therefore leaves calls at 1, the count from the original's own change.
    void copiesStartNewWithoutListeners()
    {
        UserVO user;
        int calls = 0;
        user.addListener([&](const QString&, const QVariant&, const QVariant&) { ++calls; });
        user.setValue("name", "x");
        user.id = 9;
        QCOMPARE(user.state(), int(DataCore::StateChanged));

        UserVO copy(user);
        QCOMPARE(copy.state(), int(DataCore::StateNew));
        QCOMPARE(copy.name, QStringLiteral("x"));
        QCOMPARE(copy.id, qint64(9));
        copy.setValue("name", "y");
        QCOMPARE(calls, 1);

        AudioRecordVO recording;
        // Both ids are filled with different values, so a clone that copied only the visible text
        // id would be noticed.
        recording.BaseVO::id = 11;
        recording.id = QStringLiteral("r1");
        // Without this the source would still be new, and the state check on the clone would prove
        // nothing.
        recording.setChanged(true);
        // clone returns a plain pointer that the caller owns.
        std::unique_ptr<DataCore> cloned(recording.clone());
        auto* clonedRecording = dynamic_cast<AudioRecordVO*>(cloned.get());
        QVERIFY(clonedRecording);
        QCOMPARE(clonedRecording->BaseVO::id, qint64(11));
        QCOMPARE(clonedRecording->id, QStringLiteral("r1"));
        QCOMPARE(cloned->state(), int(DataCore::StateNew));
        QCOMPARE(cloned->entityType(), QStringLiteral("Base"));
    }

    // applyValues carries on past unknown names and returns their messages joined by " , ". An
    // empty result means that all the names were found.
    void applyValuesReportsMissingFields()
    {
        // Has to exist before the calls under test, since it gathers only the lines logged after
        // it was made.
        LogCollector log;
        SampleRecord r;
        QStringList changed;
        r.addListener([&](const QString& f, const QVariant&, const QVariant&) { changed << f; });

        // The values are given as b, a but handled in key order, so a comes first both in the
        // returned text and in the log.
        const QString result = r.applyValues({{"b", 2}, {"a", 1}});
        QCOMPARE(result, QStringLiteral("Field does not exist: a , Field does not exist: b"));
        QCOMPARE(log.matching(QStringLiteral("[ERROR")).size(), 2);
        QVERIFY(log.matching(QStringLiteral("[ERROR"))
                    .first()
                    .contains(QLatin1String("Field does not exist: a")));

        // Capitals sort before lower-case letters, so the order is NAME, action, number. The
        // unknown action in the middle does not keep number from being set, and the listener sees
        // NAME first.
        const QString mixed = r.applyValues({{"number", 3}, {"action", "save"}, {"NAME", "n"}});
        QCOMPARE(mixed, QStringLiteral("Field does not exist: action"));
        QCOMPARE(r.number, 3);
        QCOMPARE(r.name, QStringLiteral("n"));
        QCOMPARE(changed, QStringList({"NAME", "number"}));
        QVERIFY(log.matching(QStringLiteral("Field : number change to "))
                    .first()
                    .contains(QLatin1String("QVariant(int, 3)")));
        QVERIFY(log.matching(QStringLiteral("[WARN")).filter(QStringLiteral("action")).isEmpty());

        QCOMPARE(r.applyValues({{"flag", true}}), QString());
    }

    // The map is stricter than the JSON about BaseVO's numeric id: 0 is left out here, although
    // toJson writes "id":0. Null numbers and empty date-times are missing from both.
    void variantMaps()
    {
        BaseVO vo;
        QVERIFY(!vo.toVariantMap().contains("id"));
        vo.id = 7;
        QCOMPARE(vo.toVariantMap().value("id"), QVariant(qint64(7)));
        // A test for zero made on a 32-bit int would see 0 here and drop a valid id.
        vo.id = 4294967296LL; // 2^32: nothing left in the low 32 bits
        QCOMPARE(vo.toVariantMap().value("id"), QVariant(qint64(4294967296LL)));
        vo.id = Meta_Field::NullInt64;
        QVERIFY(vo.toVariantMap().isEmpty());

        const QMap<QString, QVariant> recording = AudioRecordVO().toVariantMap();
        QVERIFY(!recording.contains("recordTime"));
        QCOMPARE(recording.value("id"), QVariant(QString())); // a text id is always sent
        QVERIFY(recording.value("id").isValid());
        QCOMPARE(recording.value("userid"), QVariant(qint64(0)));
        // A new recording writes 19 JSON keys. The map has no entityType, which leaves 18.
        QCOMPARE(recording.size(), 18);

        SampleRecord sample;
        sample.number = Meta_Field::NullInt;
        const QMap<QString, QVariant> map = sample.toVariantMap();
        QVERIFY(!map.contains("number"));
        QVERIFY(!map.contains("when"));
        QCOMPARE(map.value("Label"), QVariant(QString()));
        QCOMPARE(map.value("flag"), QVariant(false));
    }

    // Covers reading by name, where a missing value is told apart from a stored one, along with
    // the validity check and the hash.
    void valueAccess()
    {
        SampleRecord r;
        r.number = Meta_Field::NullInt;
        // The 42 shows that a failed tryGetValue leaves the caller's variant untouched.
        QVariant out(42);
        QVERIFY(!r.tryGetValue("number", out));
        QCOMPARE(out, QVariant(42));
        QVERIFY(!r.getValue("number").isValid());
        // getValue treats empty text as no value, unlike toVariantMap, which passes it on as an
        // empty string.
        QVERIFY(!r.getValue("name").isValid()); // empty text: no value
        r.name = QStringLiteral("x");
        QCOMPARE(r.getValue("NAME"), QVariant(QStringLiteral("x")));

        QVERIFY(r.hasField("Label"));
        // The check asks whether the text converts to the field's type. An unknown field name
        // gives false instead of an error.
        QVERIFY(r.isValidValue("number", "-3"));
        QVERIFY(!r.isValidValue("number", "x"));
        QVERIFY(!r.isValidValue("nope", "1"));
        // Clearing the change mark gives loaded, not new, even though nothing was read from JSON.
        r.setChanged(false);
        QCOMPARE(r.state(), int(DataCore::StateLoaded));

        QCOMPARE(elfHash(""), 0u);
        // Each step multiplies by 16 and adds the next character: 97, then 97 * 16 + 98 = 1650,
        // then 1650 * 16 + 99 = 26499. Three characters are too short to reach the folding step.
        QCOMPARE(elfHash("abc"), 26499u);
        QCOMPARE(elfHash("Default hotword list 你好"), 191979581u); // long enough to fold the high bits
    }

    // The class name tells the value objects apart even where their entity type is the same
    // "Base".
    void valueObjectTables()
    {
        QCOMPARE(BaseVO().metaClass()->className(), QStringLiteral("BaseVO"));
        QCOMPARE(UserVO().metaClass()->className(), QStringLiteral("UserVO"));
        const AudioRecordVO recording;
        const MetaClass* table = recording.metaClass();
        QCOMPARE(table->className(), QStringLiteral("AudioRecordVO"));
        QCOMPARE(table->field("recordTime")->kind(), int(FieldKindDateTime));
        // Looking up "id" must find the recording's own text field and not the numeric one of
        // BaseVO.
        QCOMPARE(table->field("id")->kind(), int(FieldKindString));
        for (const Meta_Field* f : table->fields())
            QVERIFY2(!f->percentEncode(), qPrintable(f->name()));
    }

    // Equality looks at the entity type and the name, and at no other field such as id. Two
    // records that both lack a name count as equal, while a named and an unnamed one do not.
    void equalsRules_data()
    {
        QTest::addColumn<std::shared_ptr<DataCore>>("a");
        QTest::addColumn<std::shared_ptr<DataCore>>("b");
        QTest::addColumn<bool>("expected");

        auto sample = std::make_shared<SampleRecord>();
        sample->name = QStringLiteral("x");
        auto user = std::make_shared<UserVO>();
        user->name = QStringLiteral("x");
        auto otherUser = std::make_shared<UserVO>();
        otherUser->name = QStringLiteral("y");
        // Copied first and then given another id, so the two differ in nothing but the id.
        auto sameUser = std::make_shared<UserVO>(*user);
        sameUser->id = 99;
        QTest::newRow("other entity type, same name")
            << std::shared_ptr<DataCore>(sample) << std::shared_ptr<DataCore>(user) << false;
        QTest::newRow("same name, other id")
            << std::shared_ptr<DataCore>(user) << std::shared_ptr<DataCore>(sameUser) << true;
        QTest::newRow("other name") << std::shared_ptr<DataCore>(user) << std::shared_ptr<DataCore>(otherUser)
                                    << false;
        QTest::newRow("same type, neither named")
            << std::shared_ptr<DataCore>(std::make_shared<UserVO>())
            << std::shared_ptr<DataCore>(std::make_shared<UserVO>()) << true;
        QTest::newRow("one without a name") << std::shared_ptr<DataCore>(user)
                                            << std::shared_ptr<DataCore>(std::make_shared<UserVO>()) << false;
        // Two different classes without a name field still compare equal, so equals cannot be used
        // to tell such records apart.
        QTest::newRow("no name field on either")
            << std::shared_ptr<DataCore>(std::make_shared<HotwordVO>())
            << std::shared_ptr<DataCore>(std::make_shared<KeywordVO>()) << true;
    }
    // Asks in both directions, since the answer must not depend on which record is the caller. A
    // null pointer gives false.
    void equalsRules()
    {
        QFETCH(std::shared_ptr<DataCore>, a);
        QFETCH(std::shared_ptr<DataCore>, b);
        QFETCH(bool, expected);
        QCOMPARE(a->equals(b.get()), expected);
        QCOMPARE(b->equals(a.get()), expected);
        QVERIFY(!a->equals(nullptr));
    }

    // The constructor takes three texts in a row, so swapped arguments would still compile.
    // Distinct values make a change in their order visible.
    void keywordValueConstructorOrder()
    {
        const KeywordVO k(3, QStringLiteral("记事本"), QStringLiteral("C:/Windows/notepad.exe"),
                          QStringLiteral("自动检测关键词"));
        QCOMPARE(k.keywordType, 3);
        QCOMPARE(k.keyword, QStringLiteral("记事本"));
        QCOMPARE(k.content, QStringLiteral("C:/Windows/notepad.exe"));
        QCOMPARE(k.keywordTypeDesc, QStringLiteral("自动检测关键词"));
        QCOMPARE(k.metaClass()->fields().size(), 5);
    }

    // Durations are seconds given as text, and parts that are zero are left out: 3725 = 3600 + 2 *
    // 60 + 5 gives all three parts, 60 only the minute, 7200 only the hours. Zero and unreadable
    // text both give an empty string. createTime is in milliseconds, and the expected texts are
    // its UTC reading.
    void formatRecordList_data()
    {
        QTest::addColumn<qint64>("createTime");
        QTest::addColumn<QString>("duration");
        QTest::addColumn<QString>("createTimeStr");
        QTest::addColumn<QString>("durationStr");
        QTest::newRow("epoch, hours minutes seconds") << qint64(0) << "3725"
                                                      << "1970-01-01 00:00:00"
                                                      << "1小时2分5秒";
        QTest::newRow("whole minute") << qint64(1709200800000LL) << "60"
                                      << "2024-02-29 10:00:00"
                                      << "1分";
        QTest::newRow("hours only") << qint64(0) << "7200"
                                    << "1970-01-01 00:00:00"
                                    << "2小时";
        QTest::newRow("zero") << qint64(0) << "0"
                              << "1970-01-01 00:00:00"
                              << "";
        QTest::newRow("not a number") << qint64(0) << "abc"
                                      << "1970-01-01 00:00:00"
                                      << "";
    }
    // The slot has the same name as the function under test and would hide it, so the call needs
    // the leading ::.
    void formatRecordList()
    {
        QFETCH(qint64, createTime);
        QFETCH(QString, duration);
        QFETCH(QString, createTimeStr);
        QFETCH(QString, durationStr);
        // The values go into the second record, which shows that the function works through the
        // list and does not stop at the first. The untouched first one must end with an empty
        // duration text.
        QVector<AudioRecordVO> records(2);
        records[1].createTime = createTime;
        records[1].duration = duration;
        // An old text must be overwritten even when the new one is empty, as in the rows for zero
        // and "abc".
        records[1].durationStr = QStringLiteral("stale");
        ::formatRecordList(records);
        QCOMPARE(records[1].createTimeStr, createTimeStr);
        QCOMPARE(records[1].durationStr, durationStr);
        QCOMPARE(records[0].durationStr, QString());
    }
};

// The .moc include below is needed because the Q_OBJECT class is defined in a source file, and it
// must come after the class.
CORVANE_TEST_MAIN(TestDataCore)
#include "tst_datacore.moc"
