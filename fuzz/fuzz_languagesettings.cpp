// The edition's language settings, <appDir>/config/language/<edition>.json,
// over the built-in engines of a deployment and the language table.
#include "FuzzSupport.h"

#include "config/RunEnv.h"
#include "config/language/Languages.h"

#include <QSettings>

#include <memory>

// Each input becomes main.json and is loaded into a newly built registry. The settings that result
// are looked up by category and full parameter, switched to other categories and turned into item
// lists. The lookup is checked for identity; the switches and lists only have to run through.
FUZZ_INIT()

namespace {

// The deployment's application ids, which the fixtures' engine settings name.
void writeSettings()
{
    static bool written = false;
    if (written)
        return;
    written = true;
    // The destructor writes the values out on return, so the file is complete before Registry
    // builds its Engines.
    QSettings settings(Fuzz::appDir() + QStringLiteral("/config/quillet.ini"), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Engine/XfAppIdB"), QStringLiteral("b2b2b2b2"));
    settings.setValue(QStringLiteral("Engine/XfAppIdC"), QStringLiteral("c3c3c3c3"));
    settings.setValue(QStringLiteral("Engine/AiuiV1AppId"), QStringLiteral("a1a1a1a1"));
    settings.setValue(QStringLiteral("Engine/BaiduTransAppId"), QStringLiteral("20240000000000001"));
    settings.setValue(QStringLiteral("Engine/BaiduOcrAppId"), QStringLiteral("12345678"));
}

struct Registry
{
    Registry()
    {
        writeSettings();
        engines = std::make_unique<Engines>();
        languages = std::make_unique<Languages>(engines.get());
        // Must match the name of the main.json written for each input, since the edition selects
        // the file.
        RunEnv::edition = QStringLiteral("main");
    }
    // Declared before languages, which holds a raw pointer to it: members are destroyed in reverse
    // order, so the engines outlive their user.
    std::unique_ptr<Engines> engines;
    std::unique_ptr<Languages> languages;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A settings file can add relay engines to the registry; a fresh one per
    // input keeps every run alike.
    Registry registry;
    Fuzz::writeAppFile(QStringLiteral("/config/language/main.json"), Fuzz::bytes(data, size));
    Languages& languages = *registry.languages;
    languages.reloadSettings();

    // A copy, so the iterators stay valid whatever the calls in the loop do to the member map.
    const auto settings = languages.settingsByFullParam;
    for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
        const Languages::LanguageSetting* setting = it.value();
        FUZZ_CHECK(setting->param && setting->engine);
        const QString fullParam = setting->param->fullParam();
        // Compares pointers: an equal setting stored as another object fails too.
        FUZZ_CHECK(languages.settingByParam(setting->category, fullParam) == setting);
        for (int to = Engines::ASR; to <= Engines::TTS; ++to)
            languages.switchLanguageSetting(setting->category, fullParam,
                                            static_cast<Engines::EngineCatetory>(to));
    }
    for (int c = Engines::ASR; c <= Engines::CATEGORY_UNKNOWN; ++c) {
        QStringList texts;
        QVariantList values;
        Languages::settingItems(languages.settingsOfCategory(static_cast<Engines::EngineCatetory>(c)), texts,
                                values);
    }
    return 0;
}
