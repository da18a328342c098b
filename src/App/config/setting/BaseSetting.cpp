/*
 * Guards a device's settings record against a change of its key by name, and reads structured
 * values out of plain text fields. Both setValue overloads ask isReadOnlyField first and hand
 * other names on to NotifyData. The language getters split one stored string at each call, so they
 * keep no copy that could go stale.
 */
#include "config/setting/BaseSetting.h"

#include "QsLog.h"
#include "config/setting/SettingFields.h"

#include <QStringList>

// Build settings: the web search voice search appends the spoken words to.
#ifndef CORVANE_SEARCH_PREFIX
#define CORVANE_SEARCH_PREFIX "https://www.baidu.com/s?wd="
#endif
#ifndef CORVANE_SEARCH_HOST
#define CORVANE_SEARCH_HOST "www.baidu.com"
#endif

BaseSetting::BaseSetting(const QJsonObject& object)
{
    fromJson(object);
}

QString BaseSetting::defaultSearchPrefix()
{
    return QStringLiteral(CORVANE_SEARCH_PREFIX);
}

QString BaseSetting::defaultSearchHost()
{
    return QStringLiteral(CORVANE_SEARCH_HOST);
}

bool BaseSetting::isReadOnlyField(const QString& name) const
{
    // Field names match without regard to case, so the refusal does too.
    if (name.compare(QLatin1String("key"), Qt::CaseInsensitive) != 0)
        return false;
    QLOG_WARN() << "setting: the device key is not writable by name, ignored for" << key;
    return true;
}

void BaseSetting::setValue(const QString& name, const QString& text)
{
    if (!isReadOnlyField(name))
        NotifyData::setValue(name, text);
}

void BaseSetting::setValue(const QString& name, const QVariant& value)
{
    if (!isReadOnlyField(name))
        NotifyData::setValue(name, value);
}

DataCore* BaseSetting::clone() const
{
    return new BaseSetting(*this);
}

const MetaClass* BaseSetting::metaClass() const
{
    META_CLASS_BEGIN(BaseSetting, "BaseSetting")
    BASE_SETTING_FIELDS()
    META_CLASS_END()
}

int BaseSetting::settingKind() const
{
    return 2;
}

QString BaseSetting::asrLanguage() const
{
    // A missing part reads as empty text: the default "main" gives the language "main" and an
    // empty accent and result language.
    return asr_languageAndAccent.section(QLatin1Char(','), 0, 0);
}

QString BaseSetting::asrAccent() const
{
    return asr_languageAndAccent.section(QLatin1Char(','), 1, 1);
}

QString BaseSetting::asrResultLanguage() const
{
    return asr_languageAndAccent.section(QLatin1Char(','), 2, 2);
}

QSize parseSizeString(const QString& text)
{
    // "400,266" has no star and stays one part, so it is split again at the comma. "1*2*3" gives
    // three parts, then one, and ends as (0, 0), while "600*x" gives (600, 0).
    QStringList parts = text.split(QLatin1Char('*'));
    if (parts.size() != 2)
        parts = text.split(QLatin1Char(','));
    if (parts.size() != 2)
        return QSize(0, 0);
    return QSize(parts.at(0).toInt(nullptr, 10), parts.at(1).toInt(nullptr, 10));
}

QColor colorFromString(const QString& text)
{
    // Only the first character is tested, so a malformed text such as "#zz" gives an invalid
    // QColor, not black.
    if (text.startsWith(QLatin1Char('#')))
        return QColor(text);
    return QColor(0, 0, 0);
}
