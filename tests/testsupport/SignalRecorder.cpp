/*
 * Connects one signal to a recorder object by method index and turns each delivery into a list
 * entry. connectTo checks the signal and stores its argument types, qt_metacall uses those types
 * to copy the raw arguments, and wait compares the list's length before and after. No moc slot is
 * involved, so the index used to connect and the one tested in qt_metacall must agree.
 */
#include "SignalRecorder.h"

#include <QTest>

namespace TestSupport {

void SignalRecorder::connectTo(const QObject* sender, const QMetaMethod& signal)
{
    if (!sender || !signal.isValid() || signal.methodType() != QMetaMethod::Signal) {
        qWarning("SignalRecorder: no such signal");
        return;
    }
    for (int i = 0; i < signal.parameterCount(); ++i) {
        const int type = signal.parameterType(i);
        if (type == QMetaType::UnknownType) {
            qWarning("SignalRecorder: argument %d of %s is not a registered meta type", i,
                     signal.methodSignature().constData());
            return;
        }
        m_types << type;
    }
    // The one method past QObject's own is the recording call in qt_metacall.
    m_valid = QMetaObject::connect(sender, signal.methodIndex(), this, QObject::staticMetaObject.methodCount(),
                                   Qt::AutoConnection, nullptr);
}

bool SignalRecorder::wait(int timeoutMs)
{
    const int before = count();
    return QTest::qWaitFor([&] { return count() > before; }, timeoutMs);
}

int SignalRecorder::qt_metacall(QMetaObject::Call call, int methodId, void** args)
{
    // QObject handles its own methods first and subtracts their number, so the recording call
    // arrives here as 0; a negative result means it was already handled.
    methodId = QObject::qt_metacall(call, methodId, args);
    if (methodId < 0)
        return methodId;
    if (call == QMetaObject::InvokeMetaMethod) {
        if (methodId == 0) {
            QVariantList values;
            // args[0] is the slot for a return value, so signal argument i is at args[i + 1].
            for (int i = 0; i < m_types.size(); ++i) {
                if (m_types[i] == QMetaType::QVariant)
                    values << *static_cast<const QVariant*>(args[i + 1]);
                else
                    values << QVariant(m_types[i], args[i + 1]);
            }
            append(values);
        }
        --methodId;
    }
    return methodId;
}

} // namespace TestSupport
