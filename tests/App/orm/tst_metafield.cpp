/*
 * Checks the descriptors that read, write and validate the members of a record by name. A record's
 * metaClass() yields a table, field() finds a descriptor in it, and the descriptor is then given
 * the record's address on each read or write. Most cases are a data function paired with a test
 * function: a row names the field, gives the input and states the expected result. Text, QVariant
 * and JSON input are tested in separate groups because the same content can be treated differently
 * in each. Further cases cover null markers, lookup rules, a racing first build of a table and
 * IPv4 text.
 */
#include "SampleRecord.h"
#include "TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// A record holding a value in every field, so that each case shows what the
// setter wrote and not a leftover default.
SampleRecord filledRecord()
{
    SampleRecord r;
    r.number = 5;
    r.big = 5000000000LL; // above 2^32: a marker must replace all 64 bits
    r.ratio = 1.5;
    r.flag = false;
    r.name = QStringLiteral("old");
    r.when = QStringLiteral("2020-01-01");
    return r;
}

// The record dies on return while the field pointer is used afterwards, so this relies on the
// table and its fields outliving the record that handed them out.
Meta_Field* fieldOf(const QString& name)
{
    SampleRecord r;
    return r.metaClass()->field(name);
}

// A member value as a test names it: the JSON text after {"v":.
QJsonValue jsonMember(const QByteArray& token)
{
    // The token is spliced in as raw text, so Qt's parser decides its type: 12 becomes a number
    // and "12" in quotes a string. A malformed token makes the document empty and the result
    // undefined, which fromJson() checks for before it sets anything.
    return QJsonDocument::fromJson("{\"v\":" + token + "}").object().value(QStringLiteral("v"));
}

const qint64 kBeyondDouble = 9007199254740993LL; // 2^53 + 1: a double rounds it to ...992

// Used only by concurrentFirstCall, so that its table is built there.
class RacedRecord : public NotifyData
{
public:
    DataCore* clone() const override { return new RacedRecord(*this); }
    const MetaClass* metaClass() const override
    {
        META_CLASS_BEGIN(RacedRecord, "RacedRecord")
        META_FIELD(Meta_Field_int, a, "a", false)
        META_FIELD(Meta_Field_int, b, "b", false)
        META_FIELD(Meta_Field_int, c, "c", false)
        META_FIELD(Meta_Field_int, d, "d", false)
        META_FIELD(Meta_Field_QString, e, "e", false)
        META_FIELD(Meta_Field_QString, f, "f", false)
        META_FIELD(Meta_Field_QString, g, "g", false)
        META_FIELD(Meta_Field_QString, h, "h", false)
        META_CLASS_END()
    }
    int a = 0, b = 0, c = 0, d = 0;
    QString e, f, g, h;
};

} // namespace

class TestMetaField : public QObject
{
    Q_OBJECT

private slots:
    // A kind is coarser than a class: int and qint64 both report 0 and are told apart by
    // valueType. Date-time text goes the other way, with the same QString value type as a plain
    // string but its own kind, 4.
    void formsAndKinds_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("className");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("valueType");
        QTest::addColumn<int>("jsonType");
        QTest::newRow("int") << "number"
                             << "Meta_Field_int" << 0 << int(QMetaType::Int) << int(QJsonValue::Double);
        QTest::newRow("qint64") << "big"
                                << "Meta_Field_qint64" << 0 << int(QMetaType::LongLong)
                                << int(QJsonValue::Double);
        QTest::newRow("double") << "ratio"
                                << "Meta_Field_double" << 1 << int(QMetaType::Double)
                                << int(QJsonValue::Double);
        QTest::newRow("bool is a JSON boolean")
            << "flag"
            << "Meta_Field_bool" << 2 << int(QMetaType::Bool) << int(QJsonValue::Bool);
        QTest::newRow("string") << "name"
                                << "Meta_Field_QString" << 3 << int(QMetaType::QString)
                                << int(QJsonValue::String);
        QTest::newRow("date-time") << "when"
                                   << "Meta_Field_DateTimeString" << 4 << int(QMetaType::QString)
                                   << int(QJsonValue::String);
    }
    void formsAndKinds()
    {
        QFETCH(QString, field);
        QFETCH(QString, className);
        QFETCH(int, kind);
        QFETCH(int, valueType);
        QFETCH(int, jsonType);
        const SampleRecord r = filledRecord();
        const Meta_Field* f = r.metaClass()->field(field);
        QVERIFY(f);
        QCOMPARE(QString::fromLatin1(f->metaObject()->className()), className);
        QVERIFY(f->inherits("Meta_Field"));
        QCOMPARE(f->kind(), kind);
        QCOMPARE(f->value(&r).userType(), valueType);
        QCOMPARE(int(f->jsonValue(&r).type()), jsonType);
    }

    // Empty text stores a marker value in the number fields and counts as null, while text that
    // can't be parsed stores 0 and does not. Strings are null when empty. A bool has no marker, so
    // its isNull column is false throughout.
    void fromString_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<bool>("isNull");

        QTest::newRow("int empty is the marker") << "number"
                                                 << "" << QVariant(2147483647) << true;
        QTest::newRow("int") << "number"
                             << "-42" << QVariant(-42) << false;
        // The record starts with number 5, so 0 shows that bad text overwrites the field and is
        // not ignored. 12.5 in the next row is bad text as well: it is not cut to 12.
        QTest::newRow("int not a number") << "number"
                                          << "abc" << QVariant(0) << false;
        QTest::newRow("int with a fraction") << "number"
                                             << "12.5" << QVariant(0) << false;
        QTest::newRow("qint64 empty is the 64-bit marker")
            << "big"
            << "" << QVariant(qint64(0x7FFFFFFFFFFFFFFFLL)) << true;
        QTest::newRow("qint64 beyond a double") << "big"
                                                << "9007199254740993" << QVariant(kBeyondDouble) << false;
        QTest::newRow("qint64 not a number") << "big"
                                             << "x1" << QVariant(qint64(0)) << false;
        QTest::newRow("double empty is DBL_MAX") << "ratio"
                                                 << "" << QVariant(1.7976931348623157e308) << true;
        QTest::newRow("double") << "ratio"
                                << "-3.25" << QVariant(-3.25) << false;
        QTest::newRow("double not a number") << "ratio"
                                             << "abc" << QVariant(0.0) << false;
        // A bool is read by exclusion: in these rows 0 and three spellings of false give false,
        // while empty text, yes, 2 and even 00 give true.
        QTest::newRow("bool empty is true") << "flag"
                                            << "" << QVariant(true) << false;
        QTest::newRow("bool yes") << "flag"
                                  << "yes" << QVariant(true) << false;
        QTest::newRow("bool 2") << "flag"
                                << "2" << QVariant(true) << false;
        QTest::newRow("bool 0") << "flag"
                                << "0" << QVariant(false) << false;
        QTest::newRow("bool false") << "flag"
                                    << "false" << QVariant(false) << false;
        QTest::newRow("bool False") << "flag"
                                    << "False" << QVariant(false) << false;
        QTest::newRow("bool FALSE") << "flag"
                                    << "FALSE" << QVariant(false) << false;
        QTest::newRow("bool 00 is true") << "flag"
                                         << "00" << QVariant(true) << false;
        QTest::newRow("string empty") << "name"
                                      << "" << QVariant(QString()) << true;
        QTest::newRow("string kept as is") << "name"
                                           << " 你好 " << QVariant(QStringLiteral(" 你好 ")) << false;
        QTest::newRow("date-time empty") << "when"
                                         << "" << QVariant(QString()) << true;
        QTest::newRow("date-time not checked") << "when"
                                               << "later" << QVariant(QStringLiteral("later")) << false;
    }
    void fromString()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QVariant, expected);
        QFETCH(bool, isNull);
        SampleRecord r = filledRecord();
        const Meta_Field* f = r.metaClass()->field(field);
        f->setFromString(&r, text);
        // The marker is not hidden: value() returns the stored number.
        QCOMPARE(f->value(&r), expected);
        // Comparing two QVariants may convert numbers, so an int 0 and a 64-bit 0 count as equal;
        // the type is therefore compared on its own.
        QCOMPARE(f->value(&r).userType(), expected.userType());
        QCOMPARE(f->isNull(&r), isNull);
    }

    void fromVariant_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("input");
        QTest::addColumn<QVariant>("expected");

        QTest::newRow("int from text") << "number" << QVariant(QStringLiteral("12")) << QVariant(12);
        QTest::newRow("qint64 from qint64") << "big" << QVariant(kBeyondDouble) << QVariant(kBeyondDouble);
        // The text must reach the 64-bit field without passing through a double, which would turn
        // it into 9007199254740992.
        QTest::newRow("qint64 from text")
            << "big" << QVariant(QStringLiteral("9007199254740993")) << QVariant(kBeyondDouble);
        QTest::newRow("double from text") << "ratio" << QVariant(QStringLiteral("2.5")) << QVariant(2.5);
        QTest::newRow("bool from text false")
            << "flag" << QVariant(QStringLiteral("false")) << QVariant(false);
        QTest::newRow("bool from 1") << "flag" << QVariant(1) << QVariant(true);
        QTest::newRow("string from number") << "name" << QVariant(42) << QVariant(QStringLiteral("42"));
        // filledRecord() sets the name to "old", so an empty result proves that an invalid
        // QVariant is written as empty text and not skipped.
        QTest::newRow("string from invalid") << "name" << QVariant() << QVariant(QString());
    }
    void fromVariant()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, input);
        QFETCH(QVariant, expected);
        SampleRecord r = filledRecord();
        const Meta_Field* f = r.metaClass()->field(field);
        f->setFromVariant(&r, input);
        QCOMPARE(f->value(&r), expected);
    }

    // JSON is read strictly by type, unlike QVariant: the JSON string "7" gives the int field 0,
    // whereas the text 12 in a QVariant is converted. In these rows a mismatched type stores 0,
    // false or an empty string over the old value.
    void fromJson_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QVariant>("expected");

        QTest::newRow("int") << "number" << QByteArray("7") << QVariant(7);
        QTest::newRow("int from a string") << "number" << QByteArray("\"7\"") << QVariant(0);
        // Fractions part the two integer forms: an int field takes 12.5 as 0, while the qint64 row
        // with 12.7 below rounds to 13.
        QTest::newRow("int from a fraction") << "number" << QByteArray("12.5") << QVariant(0);
        QTest::newRow("qint64 from 12.0") << "big" << QByteArray("12.0") << QVariant(qint64(12));
        QTest::newRow("qint64 from a string") << "big" << QByteArray("\"12\"") << QVariant(qint64(0));
        QTest::newRow("qint64 keeps 2^53+1")
            << "big" << QByteArray("9007199254740993") << QVariant(kBeyondDouble);
        QTest::newRow("qint64 keeps a negative id")
            << "big" << QByteArray("-9007199254740993") << QVariant(-kBeyondDouble);
        // As a double this number would round up to 2^63, one past the largest qint64, so it has
        // to be read as an integer to come back intact.
        QTest::newRow("qint64 keeps the marker")
            << "big" << QByteArray("9223372036854775807") << QVariant(qint64(0x7FFFFFFFFFFFFFFFLL));
        QTest::newRow("qint64 rounds a fraction") << "big" << QByteArray("12.7") << QVariant(qint64(13));
        QTest::newRow("qint64 from true") << "big" << QByteArray("true") << QVariant(qint64(0));
        QTest::newRow("double") << "ratio" << QByteArray("2.5") << QVariant(2.5);
        QTest::newRow("double from a string") << "ratio" << QByteArray("\"2.5\"") << QVariant(0.0);
        QTest::newRow("bool") << "flag" << QByteArray("true") << QVariant(true);
        QTest::newRow("bool from a number") << "flag" << QByteArray("1") << QVariant(false);
        QTest::newRow("string") << "name" << QByteArray("\"abc\"") << QVariant(QStringLiteral("abc"));
        QTest::newRow("string from a number") << "name" << QByteArray("3") << QVariant(QString());
    }
    void fromJson()
    {
        QFETCH(QString, field);
        QFETCH(QByteArray, json);
        QFETCH(QVariant, expected);
        SampleRecord r = filledRecord();
        r.flag = true; // so that a JSON value read as false shows
        const Meta_Field* f = r.metaClass()->field(field);
        const QJsonValue value = jsonMember(json);
        QVERIFY2(!value.isUndefined(), json.constData());
        f->setFromJson(&r, value);
        QCOMPARE(f->value(&r), expected);
    }

    void qint64FromBuiltJsonValue()
    {
        // Objects built in code, not parsed, take the same exact path.
        SampleRecord r;
        const Meta_Field* f = r.metaClass()->field(QStringLiteral("big"));
        // The two calls differ in the inner type: this value is built from a qint64 and keeps all
        // its digits, the next from a double with no fraction and must still give 12.
        f->setFromJson(&r, QJsonValue(kBeyondDouble));
        QCOMPARE(r.big, kBeyondDouble);
        f->setFromJson(&r, QJsonValue(12.0));
        QCOMPARE(r.big, qint64(12));
    }

    // Validity is stricter than what the setters take: yes and 2 set a bool to true but are not
    // valid text for one. Empty text passes for a plain string and fails in the int, bool and
    // date-time rows.
    void validText_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");

        QTest::newRow("int negative") << "number"
                                      << "-12" << true;
        QTest::newRow("int leading zeros") << "number"
                                           << "007" << true;
        QTest::newRow("int fraction") << "number"
                                      << "1.5" << false;
        QTest::newRow("int plus sign") << "number"
                                       << "+3" << false;
        QTest::newRow("int leading blank") << "number"
                                           << " 3" << false;
        QTest::newRow("int empty") << "number"
                                   << "" << false;
        QTest::newRow("qint64 long") << "big"
                                     << "9007199254740993" << true;
        QTest::newRow("qint64 word") << "big"
                                     << "abc" << false;
        // A dot needs a digit on both sides, and an exponent is refused although 1e3 is a common
        // way to write a double.
        QTest::newRow("double whole") << "ratio"
                                      << "3" << true;
        QTest::newRow("double negative fraction") << "ratio"
                                                  << "-3.25" << true;
        QTest::newRow("double trailing dot") << "ratio"
                                             << "3." << false;
        QTest::newRow("double leading dot") << "ratio"
                                            << ".5" << false;
        QTest::newRow("double exponent") << "ratio"
                                         << "1e3" << false;
        QTest::newRow("bool 0") << "flag"
                                << "0" << true;
        QTest::newRow("bool 1") << "flag"
                                << "1" << true;
        QTest::newRow("bool true") << "flag"
                                   << "true" << true;
        QTest::newRow("bool FaLsE") << "flag"
                                    << "FaLsE" << true;
        QTest::newRow("bool yes") << "flag"
                                  << "yes" << false;
        QTest::newRow("bool 2") << "flag"
                                << "2" << false;
        QTest::newRow("bool empty") << "flag"
                                    << "" << false;
        QTest::newRow("string anything") << "name"
                                         << "%%" << true;
        QTest::newRow("string empty") << "name"
                                      << "" << true;
        // 2024 is a leap year, so February 29 passes and February 30 fails: the text is checked
        // against the calendar as well as for its layout. Seconds are required once a time is
        // given.
        QTest::newRow("date leap day") << "when"
                                       << "2024-02-29" << true;
        QTest::newRow("date-time leap day") << "when"
                                            << "2024-02-29 23:59:59" << true;
        QTest::newRow("date no such day") << "when"
                                          << "2024-02-30" << false;
        QTest::newRow("date other format") << "when"
                                           << "29.02.2024" << false;
        QTest::newRow("date-time without seconds") << "when"
                                                   << "2024-02-29 23:59" << false;
        QTest::newRow("date empty") << "when"
                                    << "" << false;
    }
    void validText()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(fieldOf(field)->isValidText(text), valid);
    }

    // For a double both NaN and DBL_MAX count as null, but the most negative value does not. The
    // integer fields need the exact marker of their own width: 2147483646, one below the int
    // marker, is a plain number.
    void nullMarkers()
    {
        SampleRecord r;
        const MetaClass* t = r.metaClass();
        r.ratio = std::nan("");
        QVERIFY(t->field("ratio")->isNull(&r));
        r.ratio = -1.7976931348623157e308;
        QVERIFY(!t->field("ratio")->isNull(&r));
        r.number = 2147483646;
        QVERIFY(!t->field("number")->isNull(&r));
        r.big = 2147483647; // the int marker means nothing to a 64-bit field
        QVERIFY(!t->field("big")->isNull(&r));
        // Empty text makes number and string fields null, but a bool takes it as true and so still
        // holds a value.
        t->field("flag")->setFromString(&r, QString());
        QVERIFY(!t->field("flag")->isNull(&r));
    }

    // Names are found without regard to case because the table keeps upper-case keys, which is why
    // the first key is BIG although the field is called big. name() still gives the declared
    // spelling.
    void tableLookup()
    {
        LogCollector log;
        SampleRecord r;
        const MetaClass* t = r.metaClass();
        QCOMPARE(t->className(), QStringLiteral("SampleRecord"));
        QCOMPARE(t->field("NUMBER"), t->field("number"));
        QCOMPARE(t->field("Number"), t->field("number"));
        QCOMPARE(t->field("label")->name(), QStringLiteral("Label")); // the name keeps its case
        QCOMPARE(t->fields().firstKey(), QStringLiteral("BIG"));
        // Checked after the successful lookups and again after the two quiet misses, so that the
        // count of 2 further down can come only from Action and nope.
        QVERIFY(log.lines().isEmpty());

        QVERIFY(!t->field(QString()));
        QVERIFY(!t->field("action"));
        QVERIFY(log.lines().isEmpty());

        QVERIFY(!t->field("Action")); // only the exact spelling is quiet
        QVERIFY(!t->field("nope"));
        QCOMPARE(log.lines().size(), 2);
        QVERIFY(log.lines().at(1).startsWith(QLatin1String("[WARN ")));
        QVERIFY2(log.lines().at(1).contains(QStringLiteral("获取绑定字段时无法找到字段: nope")),
                 qPrintable(log.lines().at(1)));
    }

    void sameNameInOtherCaseReplaces()
    {
        MetaClass table(QStringLiteral("T"));
        // Constructing a field with a table enters it there, with no separate call. Count and
        // count share one key, so the second takes the place of the first and the size stays 1.
        Meta_Field_int first(&table, fieldRef<&SampleRecord::number>(), QStringLiteral("Count"), false);
        Meta_Field_int second(&table, fieldRef<&SampleRecord::number>(), QStringLiteral("count"), false);
        QCOMPARE(table.fields().size(), 1);
        QCOMPARE(table.field("COUNT"), &second);
    }

    // Eight threads make the first call to RacedRecord's metaClass() at nearly the same time. They
    // all have to get one table, and it has to be complete, with its 8 fields, by the time any of
    // them sees it.
    void concurrentFirstCall()
    {
        std::atomic<bool> go{false};
        // Sized up front so that each thread writes its own element with no lock and no
        // reallocation; the main thread reads them after the joins.
        std::vector<const MetaClass*> seen(8, nullptr);
        std::vector<int> sizes(8, 0);
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i) {
            threads.emplace_back([&, i] {
                // Threads wait here until all of them have been started; otherwise the first might
                // finish the build before the last exists.
                while (!go.load())
                    std::this_thread::yield();
                RacedRecord r;
                seen[i] = r.metaClass();
                sizes[i] = seen[i]->fields().size();
            });
        }
        go = true;
        // Joining comes before the comparisons, since a failed one leaves the function while
        // threads could still be writing to its local vectors.
        for (auto& t : threads)
            t.join();
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(seen[i], seen[0]);
            QCOMPARE(sizes[i], 8);
        }
    }

    // Surrounding blanks are trimmed but tabs are not, and blanks inside are refused. Four numbers
    // up to 255 are needed, with no leading zero unless the segment is zeros only: 00 passes and
    // 01 fails.
    void ipAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("blanks around") << "  192.168.1.1 " << true;
        QTest::newRow("plain") << "192.168.0.1" << true;
        QTest::newRow("zeros only segment") << "00.1.2.3" << true;
        QTest::newRow("all zero") << "0.0.0.0" << true;
        QTest::newRow("largest") << "255.255.255.255" << true;
        QTest::newRow("leading zero") << "192.168.01.1" << false;
        QTest::newRow("above 255") << "256.1.1.1" << false;
        // Twenty nines exceed even an unsigned 64-bit integer, so a sum that wrapped around could
        // land in range; the segment has to be refused all the same.
        QTest::newRow("many digits") << "1.2.3.99999999999999999999" << false;
        QTest::newRow("three numbers") << "1.2.3" << false;
        QTest::newRow("five numbers") << "1.2.3.4.5" << false;
        QTest::newRow("double dot") << "1..2.3" << false;
        QTest::newRow("leading dot") << ".1.2.3" << false;
        QTest::newRow("trailing dot after four") << "1.2.3.4." << false;
        QTest::newRow("blank inside") << "1.2.3 4" << false;
        QTest::newRow("blank between numbers") << "1.2. 3.4" << false;
        QTest::newRow("tab around") << "\t1.2.3.4" << false;
        QTest::newRow("sign") << "1.2.3.-4" << false;
        QTest::newRow("letter") << "1.2.3.a" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blanks only") << "   " << false;
        // The length limit applies after trimming: 6 characters plus 93 zeros make 99 and pass as
        // a zeros-only segment, while 94 zeros make 100 and fail. The blanks in the next row are
        // not counted.
        QTest::newRow("99 bytes after trim") << "1.2.3." + QString(93, '0') << true;
        QTest::newRow("100 bytes after trim") << "  1.2.3." + QString(94, '0') + "  " << false;
    }
    void ipAddress()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        SampleRecord r;
        r.name = text;
        auto* f = qobject_cast<Meta_Field_QString*>(r.metaClass()->field("name"));
        QVERIFY(f);
        QCOMPARE(f->isIpAddress(&r), expected);
        // The date-time form inherits it.
        r.when = text;
        QCOMPARE(qobject_cast<Meta_Field_QString*>(r.metaClass()->field("when"))->isIpAddress(&r), expected);
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included below it;
// without that the members added by Q_OBJECT would be missing at link time.
CORVANE_TEST_MAIN(TestMetaField)
#include "tst_metafield.moc"
