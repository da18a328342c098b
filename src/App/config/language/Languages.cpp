/*
 * Builds the language rows from the built-in table and finds them again by text indexes. The
 * constructor runs buildTable, which passes each row through addLanguage or addLanguageParam; the
 * latter numbers it, stores it in m_rows and enters it in both indexes. paramByKey and
 * paramsOfType read the key index, and paramItems and settingItems turn rows and settings into
 * texts and values for display. m_rows owns the rows, while the indexes and settings only point at
 * them.
 */
#include "config/language/Languages.h"

#include "LangHelper.h"
#include "config/language/LanguageTable.h"

#include <QCoreApplication>

#include <algorithm>

// Joins the parts that addLanguage split: group "a" with variant "b" gives "a,b", and without a
// variant the group stands alone, with no trailing comma.
QString Languages::LanguageParam::key() const
{
    return engineName.isEmpty() ? group : group + QLatin1Char(',') + engineName;
}

// Follows the same pattern for the engine code: "p" with accent "x" gives "p,x". This is the value
// that paramItems hands out and that paramsByFullParam is indexed by.
QString Languages::LanguageParam::fullParam() const
{
    return accent.isEmpty() ? param : param + QLatin1Char(',') + accent;
}

QString Languages::LanguageParam::toString() const
{
    return engineTypeName(type) + QLatin1String(" - {Key: \"") + key() + QLatin1String("\" , Param: ") +
           fullParam() + QLatin1String(", desc: ") + desc + QLatin1Char('}');
}

QString Languages::LanguageSetting::toString() const
{
    return QString::number(area) + QLatin1String(" - ") + engineCategoryName(category) +
           QLatin1String(" : param: ") + (param ? param->toString() : QStringLiteral("null")) +
           QLatin1Char(',') + (engine ? engine->toString() : QStringLiteral("null"));
}

Languages* Languages::instance()
{
    static Languages languages;
    return &languages;
}

Languages::Languages(Engines* engines) : QObject(nullptr), m_engines(engines)
{
    buildTable();
}

Languages::~Languages()
{
    // Settings point at rows, so they are cleared before the rows are deleted.
    clearSettings();
    qDeleteAll(m_rows);
}

// Resolved at first use, so building the table does not make the registry read its file. An
// instance given to the constructor is used instead and is not deleted here.
Engines* Languages::engines()
{
    if (!m_engines)
        m_engines = Engines::instance();
    return m_engines;
}

// Forms the index text, for example type 1 and "cn" give "1-cn". The text is filled in last, so a
// "%1" inside it is not taken for a placeholder.
QString Languages::languageKey(int number, const QString& text)
{
    return QStringLiteral("%1-%2").arg(number, 0, 10).arg(text);
}

void Languages::buildTable()
{
    nextId = 0;
    for (const LanguageTable::Group& group : LanguageTable::groups()) {
        // Ids then start at 1 again, which makes an id unique only within its run of groups;
        // lessParam therefore compares the type first.
        if (group.restartIds)
            nextId = 0;
        for (int i = 0; i < group.count; ++i) {
            const LanguageTable::Row& row = group.rows[i];
            // Display texts are taken once, in the UI language of this moment.
            const QString desc = row.uiKey ? LangHelper::getUIString(QString::fromUtf8(row.uiKey),
                                                                     QString::fromUtf8(row.defaultText))
                                           : QCoreApplication::translate("Languages", row.defaultText);
            const QString key = QString::fromUtf8(row.key);
            const QString param = QString::fromUtf8(row.param);
            if (!row.accent) {
                addLanguage(row.type, key, param, desc, row.urlIndex);
            } else {
                // An accent row goes straight to addLanguageParam, because addLanguage has no
                // place for an accent.
                const QStringList parts = key.split(QLatin1Char(','), Qt::KeepEmptyParts);
                addLanguageParam(row.type, parts.value(0), parts.value(1), param,
                                 QString::fromUtf8(row.accent), desc, row.urlIndex);
            }
        }
    }
}

void Languages::addLanguage(Engines::EngineType type, const QString& keyText, const QString& param,
                            const QString& desc, int urlIndex)
{
    // A key without a comma yields one part, and value(1) then gives an empty variant instead of
    // failing on the index.
    const QStringList parts = keyText.trimmed().split(QLatin1Char(','), Qt::KeepEmptyParts);
    addLanguageParam(type, parts.value(0), parts.value(1), param, QString(), desc, urlIndex);
}

void Languages::addLanguageParam(Engines::EngineType type, const QString& group, const QString& engineName,
                                 const QString& param, const QString& accent, const QString& desc,
                                 int urlIndex)
{
    auto* row = new LanguageParam;
    row->param = param;
    row->accent = accent;
    row->group = group;
    row->engineName = engineName;
    row->id = nextId + 1;
    nextId = row->id;
    row->urlIndex = urlIndex;
    row->desc = desc;
    row->type = type;
    m_rows.append(row);
    paramsByKey.insert(languageKey(type, row->key()), row);
    paramsByFullParam.insert(languageKey(type, row->fullParam()), row);
}

Languages::LanguageParam* Languages::paramByKey(const QString& indexString) const
{
    return paramsByKey.value(indexString, nullptr);
}

// Without index strings it returns the rows of the type. With them it returns the rows they name,
// whatever their type; unknown strings are skipped and a repeated one gives its row twice.
QVector<Languages::LanguageParam*> Languages::paramsOfType(Engines::EngineType type,
                                                           const QStringList& indexStrings) const
{
    QVector<LanguageParam*> rows;
    if (indexStrings.isEmpty()) {
        for (LanguageParam* row : paramsByKey) {
            if (row->type == type)
                rows.append(row);
        }
    } else {
        for (const QString& indexString : indexStrings) {
            if (LanguageParam* row = paramsByKey.value(indexString, nullptr))
                rows.append(row);
        }
    }
    // The index does not keep table order, so the rows are put back in order of type and id.
    std::sort(rows.begin(), rows.end(), &Languages::lessParam);
    return rows;
}

bool Languages::lessParam(const LanguageParam* a, const LanguageParam* b)
{
    if (a->type != b->type)
        return a->type < b->type;
    return a->id < b->id;
}

// Orders by area, then category, then id; a later field counts only when the earlier ones are
// equal.
bool Languages::lessSetting(const LanguageSetting* a, const LanguageSetting* b)
{
    if (a->area != b->area)
        return a->area < b->area;
    if (a->category != b->category)
        return a->category < b->category;
    return a->id < b->id;
}

// Appends to both lists in step, so position i in one belongs to position i in the other, provided
// they had equal length before.
void Languages::paramItems(const QVector<LanguageParam*>& rows, QStringList& texts, QVariantList& values)
{
    for (const LanguageParam* row : rows) {
        texts.append(row->desc);
        values.append(QVariant(row->fullParam()));
    }
}

// Works like paramItems, through the row of each setting; param must be set in every setting
// passed in.
void Languages::settingItems(const QVector<LanguageSetting*>& settings, QStringList& texts,
                             QVariantList& values)
{
    for (const LanguageSetting* setting : settings) {
        texts.append(setting->param->desc);
        values.append(QVariant(setting->param->fullParam()));
    }
}
