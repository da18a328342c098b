// The running edition's language settings and the lookups over them.

#include "config/language/Languages.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "config/RunEnv.h"
#include "util/AppHelper.h"
#include "util/JsonHelper.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

// The entry of another engine type or category for the same row: under the
// row's key, else, for a variant, under its group.
template <typename T> T* matchOf(const QMap<QString, T*>& index, int to, const Languages::LanguageParam* row)
{
    // For a row with group "en" and engineName "x", the first lookup into type 3 asks for "3-en,x"
    // and the second for "3-en". A row without an engineName gets one lookup, since its key is
    // already the bare group.
    T* target = index.value(Languages::languageKey(to, row->key()), nullptr);
    if (!target && !row->engineName.isEmpty())
        target = index.value(Languages::languageKey(to, row->group), nullptr);
    return target;
}

} // namespace

QString Languages::settingsFilePath()
{
    return QStringLiteral("%1/config/language/%2.json").arg(AppHelper::appDir(), RunEnv::edition);
}

// The indexes only borrow their pointers, so they are emptied before the settings are deleted.
// Deletion goes through m_settings because an entry replaced in an index by a later duplicate is
// still held there and would otherwise leak.
void Languages::clearSettings()
{
    settingsByFullParam.clear();
    settingsByKey.clear();
    qDeleteAll(m_settings);
    m_settings.clear();
}

// Loading only adds entries, so the old ones must go first. If the load then returns early, the
// edition is left with no settings at all rather than with those of the previous one.
void Languages::reloadSettings()
{
    clearSettings();
    nextId = 0;
    loadLanguageSetting();
}

void Languages::loadLanguageSetting()
{
    const QString path = settingsFilePath();
    // The edition comes from the settings or a device's product data and is
    // joined into a path: only a plain name may name a file.
    if (!LangHelper::isPlainName(RunEnv::edition, 64)) {
        QLOG_WARN() << "Language Setting File: the edition is no plain name, no file is read:"
                    << RunEnv::edition;
        return;
    }
    if (!QFile::exists(path)) {
        QLOG_WARN() << "Language Setting File deosn't exist:" << path;
        return;
    }

    QFile file(path);
    QByteArray bytes;
    // A file that exists but cannot be opened leaves the bytes empty and the code carries on, so
    // the flag and the signal below still come.
    if (file.open(QIODevice::ReadOnly)) {
        bytes = file.readAll();
        file.close();
    }
    const QJsonDocument doc = JsonHelper::Parse(bytes, false);
    if (doc.isArray()) {
        // An element that is no object, or a member that is missing or no string, turns into empty
        // text here, and addLanguageSetting drops such an entry silently.
        for (const QJsonValue& element : doc.array()) {
            const QJsonObject o = element.toObject();
            addLanguageSetting(o.value(QStringLiteral("language")).toString(),
                               o.value(QStringLiteral("type")).toString(), 1,
                               o.value(QStringLiteral("area1")).toString());
        }
    } else {
        QLOG_WARN() << "Language Setting File is invalid: " << path;
    }
    // Set before the signal, so that a directly connected slot already sees isInitialized() as
    // true.
    m_initialized = true;
    emit initialize_finished();
}

// Resolves the names of one file entry to an engine and then to a table row, in that order because
// the row's index string needs the engine's type. If either is not found, the entry is dropped
// with a warning and the load goes on with the next one.
void Languages::addLanguageSetting(const QString& language, const QString& categoryName, int area,
                                   const QString& engineSetting)
{
    if (language.isEmpty() || categoryName.isEmpty() || engineSetting.isEmpty())
        return;

    auto* setting = new LanguageSetting;
    setting->category = static_cast<Engines::EngineCatetory>(engineCategoryFromName(categoryName));
    // The number is taken before the lookups, so a dropped entry leaves a gap: if the second of
    // three complete entries fails, the third still gets id 2.
    setting->id = nextId++;
    setting->area = area;

    // An unknown category name serves no engine: asking the registry with it
    // would find the engine under a category that no lookup ever uses.
    EngineConfig* engine =
        setting->category < 0 ? nullptr : engines()->getEngine(setting->category, engineSetting);
    if (!engine) {
        QLOG_WARN() << "Engine is not found: language -" << language << ", category - " << categoryName
                    << ", engineSetting - " << engineSetting;
        delete setting;
        return;
    }
    setting->engine = engine;

    // The engine, not the category, decides which group of the table applies.
    const QString indexString = languageKey(engine->type, language.trimmed());
    LanguageParam* row = paramsByKey.value(indexString, nullptr);
    if (!row) {
        QLOG_WARN() << "Language param is not found: language -" << language << ", category - "
                    << categoryName << ", engineSetting - " << engineSetting << ",engine - " << engine->desc
                    << ", paramkey" << indexString;
        delete setting;
        return;
    }
    setting->param = row;
    // From here clearSettings deletes the setting; on the failing paths above it was not yet in
    // the list and had to be deleted by hand.
    m_settings.append(setting);
    // The two indexes serve different callers: the full param finds a stored choice, the key finds
    // the same language under another category.
    settingsByFullParam.insert(languageKey(setting->category, row->fullParam()), setting);
    settingsByKey.insert(languageKey(setting->category, row->key()), setting);
}

// With "a,b,c" stored and only "a,b" configured, the first lookup misses and the second finds
// "a,b". Just one part is cut, so "a" alone is not tried. The result is null when both lookups
// miss.
Languages::LanguageSetting* Languages::settingByParam(Engines::EngineCatetory category,
                                                      const QString& fullParam) const
{
    if (LanguageSetting* setting = settingsByFullParam.value(languageKey(category, fullParam), nullptr))
        return setting;
    const int comma = fullParam.lastIndexOf(QLatin1Char(','));
    if (comma < 0)
        return nullptr;
    // A stored choice with one part more than the configured one (an IAT result
    // language) falls back to the entry without it.
    const QString key = languageKey(category, fullParam.left(comma));
    QLOG_DEBUG() << "Key" << key;
    return settingsByFullParam.value(key, nullptr);
}

// Goes from the full param to its row, and from that row's key to the row of the other type. The
// source must match exactly; the shortening done in settingByParam does not apply here.
Languages::LanguageParam* Languages::switchLanguageParam(Engines::EngineType from, const QString& fullParam,
                                                         Engines::EngineType to) const
{
    const LanguageParam* source = paramsByFullParam.value(languageKey(from, fullParam), nullptr);
    if (!source) {
        QLOG_WARN() << "The language param is not found:" << fullParam;
        return nullptr;
    }
    LanguageParam* target = matchOf(paramsByKey, to, source);
    if (!target) {
        QLOG_WARN() << "No matched language param between [" << engineTypeName(from) << "] and ["
                    << engineTypeName(to) << "]: " << fullParam;
        return nullptr;
    }
    QLOG_DEBUG() << "Language param is switched from [" << engineTypeName(from) << "] to ["
                 << engineTypeName(to) << "]: " << fullParam << " to " << target->fullParam();
    return target;
}

Languages::LanguageSetting* Languages::switchLanguageSetting(Engines::EngineCatetory from,
                                                             const QString& fullParam,
                                                             Engines::EngineCatetory to) const
{
    const LanguageSetting* source = settingsByFullParam.value(languageKey(from, fullParam), nullptr);
    if (!source) {
        QLOG_WARN() << "The language section is not found:" << fullParam;
        return nullptr;
    }
    // Two categories may be served by engines of different types, whose codes for one language can
    // differ, so the match uses the row's key and not its full param. Only languages that the
    // edition offers for the target category can be found.
    LanguageSetting* target = matchOf(settingsByKey, to, source->param);
    if (!target) {
        QLOG_WARN() << "No matched language param between [" << engineCategoryName(from) << "] and ["
                    << engineCategoryName(to) << "]: " << fullParam;
        return nullptr;
    }
    QLOG_DEBUG() << "Language param is switched from [" << engineCategoryName(from) << "] to ["
                 << engineCategoryName(to) << "]: " << fullParam << " to " << target->param->fullParam();
    return target;
}

QVector<Languages::LanguageSetting*> Languages::settingsOfCategory(Engines::EngineCatetory category) const
{
    QVector<LanguageSetting*> result;
    // Walking the index instead of m_settings leaves out entries that a later one with the same
    // category and full param replaced. The map runs in text order of its index strings, hence the
    // sort below.
    for (LanguageSetting* setting : settingsByFullParam) {
        if (setting->category == category)
            result.append(setting);
    }
    std::sort(result.begin(), result.end(), &Languages::lessSetting);
    return result;
}
