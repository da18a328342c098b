/*
 * Checks how records are bound to containers and editors, who deletes them, and how a group hands
 * records, option keys, clears and refreshes down to its children. Editor and Group log their
 * calls into one shared list, so a case can compare the order in which a tree is walked. Records
 * come from kept(), which the fixture frees after the case, or from a plain new with a list that
 * gains an entry when the record is deleted. A container that owns fixture records must give up
 * ownership before it is destroyed, or they would be deleted twice.
 */
#include "BindingRecord.h"
#include "TestMain.h"
#include "qui/control/IZContainer.h"

#include <memory>

namespace {

using Records = QVector<DataCore*>;

// The order in which children were reached, shared by a test's objects.
QStringList g_calls;

class Container : public IDataContainer
{};

class Editor : public IZWidget
{
public:
    explicit Editor(const QString& name = QString()) : m_name(name) {}
    // The base refresh is not called, so the log shows only that the editor was reached.
    void refresh() override { g_calls << "refresh " + m_name; }
    void setOptionKey(const QString& key) override
    {
        // The base class stores the key, which keyAndRefreshOrder() reads back through
        // optionKey().
        IZWidget::setOptionKey(key);
        g_calls << "key " + m_name;
    }

private:
    QString m_name;
};

class Group : public IZContainer
{
public:
    explicit Group(const QString& name = QString()) : m_name(name) {}
    void refresh() override
    {
        // Logged before the base call walks the children, so a parent's entry stands ahead of
        // theirs.
        g_calls << "refresh " + m_name;
        IZContainer::refresh();
    }
    void setOptionKey(const QString& key) override
    {
        g_calls << "key " + m_name;
        IZContainer::setOptionKey(key);
    }

private:
    QString m_name;
};

} // namespace

class TestDataBinding : public QObject
{
    Q_OBJECT

    // Records that outlive the containers of a case unless a container owns them.
    std::vector<std::unique_ptr<BindingRecord>> m_kept;

    BindingRecord* kept()
    {
        // The vector may reallocate as it grows, but only the unique_ptrs move; pointers handed
        // out earlier stay valid until cleanup().
        m_kept.push_back(std::make_unique<BindingRecord>());
        return m_kept.back().get();
    }

private slots:
    // The list is at file scope, so entries would otherwise carry over from one case to the next.
    void init() { g_calls.clear(); }
    void cleanup() { m_kept.clear(); }

    void appendDatas_data()
    {
        // Two records are always added in the second step: appending to one gives 1 + 2 = 3,
        // replacing that one gives 2.
        QTest::addColumn<int>("before");
        QTest::addColumn<bool>("replace");
        QTest::addColumn<int>("after");
        QTest::newRow("append to records") << 1 << false << 3;
        QTest::newRow("empty list takes a copy") << 0 << false << 2;
        QTest::newRow("replace") << 1 << true << 2;
    }
    void appendDatas()
    {
        QFETCH(int, before);
        QFETCH(bool, replace);
        QFETCH(int, after);
        Container c;
        Records old;
        for (int i = 0; i < before; ++i)
            old << kept();
        c.appendDatas(old, false);
        const Records added{kept(), kept()};
        c.appendDatas(added, replace);
        QCOMPARE(c.datas().size(), after);
        // The tail must be the added pair in its order; with after = 3, mid(1) skips the one old
        // record.
        QCOMPARE(c.datas().mid(after - 2), added);
    }

    void addData()
    {
        Container c;
        // Ownership is on so that a replacement that wrongly deleted the old record would show.
        c.setOwnsData(true);
        BindingRecord* first = kept();
        c.addData(nullptr, false);
        QVERIFY(c.isEmpty());
        c.addData(first, false);
        // A null record is ignored even with replace set; the list is not emptied for it.
        c.addData(nullptr, true);
        QCOMPARE(c.datas(), Records{first});

        QList<int> deleted;
        BindingRecord* second = new BindingRecord(&deleted);
        c.addData(second, true);
        QCOMPARE(c.datas(), Records{second});
        QCOMPARE(first->state(), int(DataCore::StateNew)); // replaced, not deleted
        // second is deleted by hand here, so the container must stop owning it first or its
        // destructor would delete it again.
        c.setOwnsData(false);
        delete second;
    }

    void changedDataOnlyWhenOwning()
    {
        Container c;
        BindingRecord* a = kept();
        BindingRecord* b = kept();
        c.appendDatas({a, b}, true);
        // The record itself turns to changed, whoever owns it; only the container's answer depends
        // on ownership.
        b->setValue("level", QVariant(3));
        QCOMPARE(b->state(), int(DataCore::StateChanged));
        QVERIFY(!c.hasChangedData());
        c.setOwnsData(true);
        QVERIFY(c.hasChangedData());
        b->setChanged(false);
        QVERIFY(!c.hasChangedData());
        // Both records belong to m_kept, so the container must not delete them when it goes.
        c.setOwnsData(false);
    }

    void clearDataDeletesOnlyOwnedRecords()
    {
        // Declared outside the block because the records write to it when the container's
        // destructor deletes them.
        QList<int> deleted;
        auto* a = new BindingRecord(&deleted);
        auto* b = new BindingRecord(&deleted);
        {
            Container c;
            c.appendDatas({a, b}, true);
            // Without ownership this only empties the list, so both records are still alive to be
            // bound again below.
            c.clearData();
            QVERIFY(c.isEmpty());
            QVERIFY(deleted.isEmpty());

            // A record bound twice goes once; each is marked 5 before it goes.
            c.appendDatas({a, b, a}, true);
            // The list holds three entries for two records, and the two values in deleted show
            // that the repeated one was not deleted twice.
            c.setOwnsData(true);
            c.clearData();
            QCOMPARE(deleted, (QList<int>{5, 5}));
            QVERIFY(c.isEmpty());

            c.addData(new BindingRecord(&deleted), false);
        }
        // The owning container's destructor deletes what it still holds.
        QCOMPARE(deleted, (QList<int>{5, 5, 5}));

        {
            Container notOwning;
            notOwning.addData(kept(), false);
        }
        // Reading the state relies on the record having survived its container.
        QCOMPARE(m_kept.back()->state(), int(DataCore::StateNew));
    }

    void removeData()
    {
        QList<int> deleted;
        auto* a = new BindingRecord(&deleted);
        BindingRecord* stranger = kept();
        Container c;
        c.appendDatas({a, kept()}, true);
        // Neither null nor a record that is not in the list has an effect, so both entries remain.
        c.removeData(nullptr, true);
        c.removeData(stranger, true);
        QCOMPARE(c.datas().size(), 2);

        c.removeData(a, true); // not owning: removed, kept alive
        QCOMPARE(c.datas().size(), 1);
        QVERIFY(deleted.isEmpty());

        c.addData(a, false);
        c.setOwnsData(true);
        // Owning alone does not delete: the flag is false, so the record lives on and can be added
        // again.
        c.removeData(a, false);
        QVERIFY(deleted.isEmpty());
        c.addData(a, false);
        // Ownership and the flag are both set now, the one combination here that deletes.
        c.removeData(a, true);
        QCOMPARE(deleted, QList<int>{5});
        // The record left in the list came from kept() and is freed by the fixture.
        c.setOwnsData(false);
    }

    void optionKey()
    {
        Container c;
        QCOMPARE(c.optionKey(), QStringLiteral("Validation"));
        c.setOptionKey("Format");
        QCOMPARE(c.optionKey(), QStringLiteral("Format"));
    }

    void editorBinding()
    {
        Editor e;
        BindingRecord* a = kept();
        BindingRecord* b = kept();
        QVERIFY(!e.isBound());
        QVERIFY(!e.boundRecord());
        QVERIFY(!e.boundMetaField());

        e.setFields({"enabled"});
        QVERIFY(!e.isBound()); // fields without records
        e.bind(a, {"ENABLED", "level"});
        QVERIFY(e.isBound());
        QCOMPARE(e.boundRecord(), static_cast<DataCore*>(a));
        // Of several field names the first is the bound one, in the spelling it was given.
        QCOMPARE(e.boundField(), QStringLiteral("ENABLED"));
        QCOMPARE(e.boundMetaField()->name(), QStringLiteral("enabled")); // case-insensitive

        // A null record keeps the records, the field names are replaced.
        e.bind(static_cast<DataCore*>(nullptr), {"level"});
        QCOMPARE(e.datas(), Records{a});
        QCOMPARE(e.fields(), QStringList{"level"});

        // The new list replaces {a}, and its first entry becomes the bound record.
        e.bind(Records{b, a}, {"missing"});
        QCOMPARE(e.datas(), (Records{b, a}));
        QCOMPARE(e.boundRecord(), static_cast<DataCore*>(b));
        // A name the record has no field for gives null.
        QVERIFY(!e.boundMetaField());

        e.setDatas({a}, false);
        // Appending does not filter duplicates, so a is listed twice until the replace below.
        QCOMPARE(e.datas(), (Records{b, a, a}));
        e.setDatas({a}, true);
        QCOMPARE(e.datas(), Records{a});

        QVERIFY(!e.isSetUp());
        e.setSetUp(true);
        QVERIFY(e.isSetUp());
    }

    void containerPropagatesItsOwnRecords()
    {
        Group outer("outer");
        Group inner("inner");
        Editor outerEditor("outerEditor");
        Editor innerEditor("innerEditor");
        outer.widgets() << &outerEditor;
        outer.containers() << &inner;
        inner.widgets() << &innerEditor;

        BindingRecord* mine = kept();
        BindingRecord* innerOwn = kept();
        inner.appendDatas({innerOwn}, true);

        outer.addData(mine, true);
        QCOMPARE(outer.datas(), Records{mine});
        QCOMPARE(outerEditor.datas(), Records{mine});
        // The child container passed on its own records, not its parent's.
        QCOMPARE(inner.datas(), Records{innerOwn});
        QCOMPARE(innerEditor.datas(), Records{innerOwn});

        // Without replace the children append.
        BindingRecord* more = kept();
        outer.setDatas({more}, false);
        QCOMPARE(outer.datas(), (Records{mine, more}));
        // The group passes down its whole list, not just the new record: the editor held {mine}
        // and gets {mine, more} appended.
        QCOMPARE(outerEditor.datas(), (Records{mine, mine, more}));
        // The inner group passes its list on again too, so its editor now has the same record
        // twice.
        QCOMPARE(innerEditor.datas(), (Records{innerOwn, innerOwn}));

        // A null record changes nothing, below it either.
        outer.addData(nullptr, true);
        QCOMPARE(outerEditor.datas(), (Records{mine, mine, more}));

        outer.setDatas({more}, true);
        QCOMPARE(outerEditor.datas(), Records{more});
        QCOMPARE(innerEditor.datas(), Records{innerOwn});

        // clearDatas() empties the children, while clearData(), used above, empties a container's
        // own list.
        outer.clearDatas();
        QVERIFY(outerEditor.isEmpty());
        QVERIFY(innerEditor.isEmpty());
        QCOMPARE(outer.datas(), Records{more}); // its own records stay
        QCOMPARE(inner.datas(), Records{innerOwn});
    }

    void clearDatasDeletesWhatChildrenOwn()
    {
        QList<int> deleted;
        Group group;
        Editor owning;
        Editor borrowing;
        group.widgets() << &owning << &borrowing;
        // Each child's own flag decides: the same call deletes this editor's record and merely
        // drops the other's.
        owning.setOwnsData(true);
        owning.addData(new BindingRecord(&deleted), false);
        borrowing.addData(kept(), false);
        group.clearDatas();
        QCOMPARE(deleted, QList<int>{5});
        QVERIFY(borrowing.isEmpty());
    }

    void keyAndRefreshOrder()
    {
        Group outer("outer");
        Group inner("inner");
        Editor a("a");
        Editor b("b");
        Editor c("c");
        outer.widgets() << &a << &b;
        outer.containers() << &inner;
        inner.widgets() << &c;

        outer.setOptionKey("Format");
        // The key goes to child containers before widgets, so c comes ahead of a and b.
        QCOMPARE(g_calls, (QStringList{"key outer", "key inner", "key c", "key a", "key b"}));
        QCOMPARE(c.optionKey(), QStringLiteral("Format"));
        QCOMPARE(a.optionKey(), QStringLiteral("Format"));

        g_calls.clear();
        outer.refresh();
        // Refreshing runs the other way round: the group's own widgets first, then its child
        // containers.
        QCOMPARE(g_calls,
                 (QStringList{"refresh outer", "refresh a", "refresh b", "refresh inner", "refresh c"}));
    }
};

CORVANE_TEST_MAIN(TestDataBinding)
#include "tst_databinding.moc"
