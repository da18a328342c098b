/*
 * Checks how a tree of work nodes passes on start, stop and messages. Tree wires four nodes and
 * gives each a JournalHandle that appends its calls to one shared list, so the order of the
 * entries shows the path taken. Start and stop run through a node and its whole subtree, while a
 * dispatch reaches only the direct children. The table in tree_data() drives most cases as short
 * text steps; the other tests cover shared, released and null children and the type check that
 * handlers apply to a message.
 */
#include "LogCollector.h"
#include "TestMain.h"

#include "logic/businessLogic/workflow/WorkNode.h"

#include <QByteArray>
#include <QStringList>
#include <QWeakPointer>

namespace {

// Writes every call into a journal shared by the nodes of one tree.
class JournalHandle : public IWorkHandle
{
public:
    // The journal is borrowed, not owned, and must outlive the handle.
    JournalHandle(QString name, QStringList* journal) : name(std::move(name)), journal(journal) {}

    bool startHandle() override
    {
        *journal << name + ".start";
        return false; // the node does not look at it
    }
    bool stopHandle() override
    {
        *journal << name + ".stop";
        return false;
    }
    // A null message is dropped silently, while a wrong type is dropped by isType(), which also
    // logs it. The cast relies on audio() having stored a QByteArray pointer; the type is the only
    // thing checked before it is followed.
    QSharedPointer<WorkMessage> messageHandle(QSharedPointer<WorkMessage> message) override
    {
        if (!message || !message->isType(NodeType_Device))
            return {};
        *journal << name + ".msg:" + QString::fromLatin1(*static_cast<QByteArray*>(message->payload));
        // Whatever a handler returns goes nowhere.
        return message;
    }

    const QString name;
    QStringList* journal;
};

// The message keeps the bare pointer, so the bytes must live until the dispatch is over. The tests
// keep them in a local variable.
QSharedPointer<WorkMessage> audio(QByteArray* bytes)
{
    auto message = QSharedPointer<WorkMessage>::create(nullptr);
    message->type = NodeType_Device;
    message->payload = bytes;
    return message;
}

// root -> (a -> c), b
struct Tree
{
    // The order of the addNext() calls is the order in which children are visited: a and its
    // subtree come before b.
    Tree()
    {
        root = make<AsynWorkNode>("root");
        a = make<AsynWorkNode>("a");
        b = make<WorkNode>("b");
        c = make<WorkNode>("c");
        root->addNext(a);
        root->addNext(b);
        a->addNext(c);
    }

    // Node and handler get the same name, so a journal entry identifies its node. The handler
    // receives the address of this object's journal, so a Tree must stay where it was built.
    template <typename Node> QSharedPointer<Node> make(const QString& name)
    {
        return QSharedPointer<Node>::create(name, QSharedPointer<JournalHandle>::create(name, &journal));
    }

    // Any name other than root, a or b yields c.
    QSharedPointer<WorkNode> node(const QString& name) const
    {
        if (name == "root")
            return root;
        if (name == "a")
            return a;
        return name == "b" ? b : c;
    }

    // Declared before the nodes and so destroyed after them, because their handlers point to it.
    QStringList journal;
    QSharedPointer<AsynWorkNode> root;
    QSharedPointer<AsynWorkNode> a;
    QSharedPointer<WorkNode> b;
    QSharedPointer<WorkNode> c;
};

} // namespace

class TestWorkNode : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::installLogCollector(); }

    // Each step is "<op> <node>": op start, stop or send (a message "x" dispatched by that node).
    void tree_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QList<int>>("states"); // root, a, b, c afterwards

        // As the rows show, the state is 2 until a node is first started or stopped, 0 after start
        // and 1 after stop.
        QTest::newRow("new tree") << QStringList() << QStringList() << QList<int>{2, 2, 2, 2};
        QTest::newRow("start: depth first, parents first")
            << QStringList{"start root"} << QStringList{"root.start", "a.start", "c.start", "b.start"}
            << QList<int>{0, 0, 0, 0};
        QTest::newRow("stop: root first") << QStringList{"start root", "stop root"}
                                          << QStringList{"root.start", "a.start", "c.start", "b.start",
                                                         "root.stop",  "a.stop",  "c.stop",  "b.stop"}
                                          << QList<int>{1, 1, 1, 1};
        QTest::newRow("start again: no guard") << QStringList{"start root", "start root"}
                                               << QStringList{"root.start", "a.start", "c.start", "b.start",
                                                              "root.start", "a.start", "c.start", "b.start"}
                                               << QList<int>{0, 0, 0, 0};
        // Stopping needs no earlier start: the handlers run each time and the state becomes 1.
        // Only a and c change; root and b keep their 2.
        QTest::newRow("stop a stopped subtree")
            << QStringList{"stop a", "stop a"} << QStringList{"a.stop", "c.stop", "a.stop", "c.stop"}
            << QList<int>{2, 1, 2, 1};
        QTest::newRow("leaf: only its own handler")
            << QStringList{"start c", "stop c"} << QStringList{"c.start", "c.stop"} << QList<int>{2, 2, 2, 1};
        // The sender's own handler is not called, and c hears nothing, since a does not pass on
        // what it received. Dispatching leaves the states alone.
        QTest::newRow("root's message reaches its children only")
            << QStringList{"send root"} << QStringList{"a.msg:x", "b.msg:x"} << QList<int>{2, 2, 2, 2};
        QTest::newRow("a's message reaches c")
            << QStringList{"send a"} << QStringList{"c.msg:x"} << QList<int>{2, 2, 2, 2};
        // Having no children is no failure: dispatch() still has to return true, as tree() checks
        // after every step.
        QTest::newRow("leaf dispatch reaches nobody")
            << QStringList{"send c"} << QStringList() << QList<int>{2, 2, 2, 2};
    }
    void tree()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, calls);
        QFETCH(QList<int>, states);

        Tree tree;
        QByteArray payload("x");
        for (const QString& step : steps) {
            const QStringList parts = step.split(' ');
            const auto node = tree.node(parts.at(1));
            // The handlers return false from start and stop, yet the node must report true. Any op
            // other than start and stop counts as a send.
            bool result = false;
            if (parts.at(0) == "start")
                result = node->start();
            else if (parts.at(0) == "stop")
                result = node->stop();
            else
                result = node->dispatch(audio(&payload));
            QVERIFY(result);
        }
        QCOMPARE(tree.journal, calls);
        const QList<int> actual{tree.root->runState(), tree.a->runState(), tree.b->runState(),
                                tree.c->runState()};
        QCOMPARE(actual, states);
    }

    void nodeAddedTwice()
    {
        Tree tree;
        // Neither a second parent nor a repeated addNext() is filtered out. With c once under a
        // and twice under b, one start of root starts it three times, and one dispatch by b
        // delivers twice.
        tree.b->addNext(tree.c); // c now under a and under b
        tree.b->addNext(tree.c);
        tree.root->start();
        QCOMPARE(tree.journal,
                 (QStringList{"root.start", "a.start", "c.start", "b.start", "c.start", "c.start"}));

        tree.journal.clear();
        QByteArray payload("y");
        tree.b->dispatch(audio(&payload));
        QCOMPARE(tree.journal, (QStringList{"c.msg:y", "c.msg:y"}));
    }

    void clearNextKeepsChildHeldElsewhere()
    {
        Tree tree;
        QWeakPointer<WorkNode> weakB = tree.b;
        QWeakPointer<AsynWorkNode> weakA = tree.a;
        QSharedPointer<AsynWorkNode> heldA = tree.a; // as a callback adapter holds its node
        // The Tree's own pointers have to go first, otherwise they would keep both nodes alive
        // whatever clearNext() does.
        tree.a.reset();
        tree.b.reset();

        tree.root->clearNext();
        // Only root still held b, so b dies with the link; a survives through heldA.
        QVERIFY(weakB.isNull());
        QVERIFY(!weakA.isNull());

        QByteArray payload("z");
        // Root has no children left but still reports success, and nothing is journalled.
        QVERIFY(tree.root->dispatch(audio(&payload)));
        QVERIFY(tree.journal.isEmpty());
        heldA->dispatch(audio(&payload)); // its own subtree is intact
        QCOMPARE(tree.journal, QStringList{"c.msg:z"});
        tree.root->start();
        QCOMPARE(tree.journal, (QStringList{"c.msg:z", "root.start"}));
    }

    void nullNextIsRefused()
    {
        Tree tree;
        TestSupport::takeLog();
        // The null child is not stored, so the start of c below does not run into it.
        tree.c->addNext(QSharedPointer<IWorkNode>());
        const QStringList log = TestSupport::takeLog();
        // The error line, and the statistics event that repeats it.
        QCOMPARE(TestSupport::countLines(log, "WorkNode.cpp @"), 1);
        QCOMPARE(TestSupport::countLines(log, "pIWorkNode can not be null"), 2);
        QVERIFY(tree.c->start());
        QCOMPARE(tree.journal, QStringList{"c.start"});
    }

    void isType_data()
    {
        QTest::addColumn<int>("actual");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("line"); // empty: accepted, no line

        // Types must match exactly; NodeType_Unknown is no wildcard.
        QTest::newRow("same type") << int(NodeType_Asr) << int(NodeType_Asr) << QString();
        QTest::newRow("unknown refused") << int(NodeType_Unknown) << int(NodeType_Device)
                                         << "Expected data type is: \"NodeType_Device\" , but it is: "
                                            "\"NodeType_Unknown\"";
        QTest::newRow("result where audio is due")
            << int(NodeType_Asr) << int(NodeType_Device)
            << "Expected data type is: \"NodeType_Device\" , but it is: "
               "\"NodeType_Asr\"";
    }
    void isType()
    {
        QFETCH(int, actual);
        QFETCH(int, expected);
        QFETCH(QString, line);

        WorkMessage message(nullptr);
        // A new message is of unknown type and without payload, so a handler that checks the type
        // refuses it until both are set.
        QCOMPARE(int(message.type), int(NodeType_Unknown));
        QVERIFY(!message.payload);
        message.type = NodeType(actual);
        TestSupport::takeLog();
        // The expected line doubles as the expected result: an empty one means the type is
        // accepted and nothing is logged.
        QCOMPARE(message.isType(NodeType(expected)), line.isEmpty());
        const QStringList log = TestSupport::takeLog();
        if (line.isEmpty())
            QCOMPARE(TestSupport::countLines(log, "Expected data type is:"), 0);
        else
            QCOMPARE(TestSupport::countLines(log, line), 1);
    }

    void unknownMessageIgnoredByHandler()
    {
        Tree tree;
        auto message = QSharedPointer<WorkMessage>::create(nullptr);
        TestSupport::takeLog();
        tree.root->dispatch(message);
        tree.root->dispatch(QSharedPointer<WorkMessage>());
        QVERIFY(tree.journal.isEmpty());
        // Both lines come from the first message, refused once by a and once by b. The null
        // message never gets as far as the type check.
        QCOMPARE(TestSupport::countLines(TestSupport::takeLog(), "Expected data type is:"), 2);
    }
};

CORVANE_TEST_MAIN(TestWorkNode)
#include "tst_worknode.moc"
