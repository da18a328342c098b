/*
 * Registers and finds a record class's descriptors; both sides upper-case the name, so they must
 * change together.
 */
#include "orm/data/MetaClass.h"

#include "QsLog.h"

MetaClass::MetaClass(const QString& className) : m_className(className) {}

void MetaClass::addField(Meta_Field* field)
{
    m_fields.insert(field->name().toUpper(), field);
}

Meta_Field* MetaClass::field(const QString& name) const
{
    if (name.isEmpty())
        return nullptr;
    Meta_Field* found = m_fields.value(name.toUpper(), nullptr);
    // The exemption compares the name as given, so "Action" is still logged.
    if (!found && name != QLatin1String("action")) {
        QLOG_WARN() << QStringLiteral("获取绑定字段时无法找到字段: ") + name;
    }
    return found;
}
