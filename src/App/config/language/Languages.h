#pragma once

#include "config/Engines.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

namespace HttpRequest {
struct Response;
}

// The language table (each engine type's code for every language it takes),
// the running edition's language settings (which languages each function
// offers and which engine serves them) and the edition and area decision.
//
// Index strings are "<number>-<text>" (languageKey): the engine type number
// with a row's key or full param for the table, the category number for the
// settings. A later entry with the same index string replaces the earlier one
// in that index.
//
// Main thread only; no lock. Setting pointers stay valid until the next reload,
// row pointers until exit.
class Languages : public QObject
{
    Q_OBJECT

public:
    // One row of the table.
    struct LanguageParam
    {
        QString param;      // the code handed to the engine
        QString accent;     // optional second part of the full param
        QString group;      // language name shared across engine types
        QString engineName; // optional variant inside the group
        int id = 0;         // insertion number
        int urlIndex = 0;   // which of the engine's URLs serves the row
        QString desc;       // display text, resolved when the row was added
        Engines::EngineType type = Engines::ENGINE_UNKNOWN;

        // group[,engineName]: how other engine types and the settings file name the row.
        QString key() const;
        // param[,accent]: what device settings store and pickers carry.
        QString fullParam() const;
        // The dump line: <engine type> - {Key: "<key>" , Param: <full param>, desc: <desc>}
        QString toString() const;
    };

    // One offered language of the edition: the row and the engine that serves it.
    struct LanguageSetting
    {
        int area = 0;
        Engines::EngineCatetory category = Engines::CATEGORY_UNKNOWN;
        int id = 0;
        LanguageParam* param = nullptr; // not owned
        EngineConfig* engine = nullptr; // not owned

        // The dump line: <area> - <category> : param: <row's line>,<engine's short text>
        QString toString() const;
    };

    static Languages* instance();

    // Builds the table with the UI texts loaded now. engines: the registry the
    // settings look engines up in; null means Engines::instance(), asked on first use.
    explicit Languages(Engines* engines = nullptr);
    ~Languages() override;

    static QString languageKey(int number, const QString& text);

    // Table.
    void addLanguage(Engines::EngineType type, const QString& keyText, const QString& param,
                     const QString& desc, int urlIndex);
    void addLanguageParam(Engines::EngineType type, const QString& group, const QString& engineName,
                          const QString& param, const QString& accent, const QString& desc, int urlIndex);
    LanguageParam* paramByKey(const QString& indexString) const;
    // Rows of the type (one per key) for an empty list, else the rows under the
    // given index strings; sorted by lessParam.
    QVector<LanguageParam*> paramsOfType(Engines::EngineType type,
                                         const QStringList& indexStrings = QStringList()) const;
    QMap<QString, LanguageParam*> params() const { return paramsByKey; }
    // Every row in insertion order, also those a later row replaced in an index.
    const QVector<LanguageParam*>& allRows() const { return m_rows; }

    // Settings of the current edition.
    void loadLanguageSetting();
    // Whether an edition's settings file has been read (valid or not).
    bool isInitialized() const { return m_initialized; }
    void addLanguageSetting(const QString& language, const QString& categoryName, int area,
                            const QString& engineSetting);
    void reloadSettings();
    // <appDir>/config/language/<edition>.json of the current edition.
    static QString settingsFilePath();
    LanguageSetting* settingByParam(Engines::EngineCatetory category, const QString& fullParam) const;
    LanguageParam* switchLanguageParam(Engines::EngineType from, const QString& fullParam,
                                       Engines::EngineType to) const;
    LanguageSetting* switchLanguageSetting(Engines::EngineCatetory from, const QString& fullParam,
                                           Engines::EngineCatetory to) const;
    QVector<LanguageSetting*> settingsOfCategory(Engines::EngineCatetory category) const;
    QMap<QString, LanguageSetting*> settings() const { return settingsByKey; }

    // Picker items: the rows' display texts and their full params.
    static void paramItems(const QVector<LanguageParam*>& rows, QStringList& texts, QVariantList& values);
    static void settingItems(const QVector<LanguageSetting*>& settings, QStringList& texts,
                             QVariantList& values);
    static bool lessParam(const LanguageParam* a, const LanguageParam* b);
    static bool lessSetting(const LanguageSetting* a, const LanguageSetting* b);

    // Edition and area.
    void initialize(const QString& edition);
    void applyDeviceEdition(const QString& edition);
    void onAreaReceived(const HttpRequest::Response& response);
    void onAreaRequestFailed(const HttpRequest::Response& response, int code);

    int nextId = 0;
    QMap<QString, LanguageParam*> paramsByKey;
    QMap<QString, LanguageParam*> paramsByFullParam;
    QMap<QString, LanguageSetting*> settingsByFullParam;
    QMap<QString, LanguageSetting*> settingsByKey;

signals:
    // After each load of an existing settings file, valid or not.
    void initialize_finished();

private:
    Engines* engines();
    void buildTable();
    void clearSettings();
    void requestArea();

    Engines* m_engines = nullptr;
    bool m_initialized = false;
    QVector<LanguageParam*> m_rows;       // owns every row
    QVector<LanguageSetting*> m_settings; // owns every setting of the current load
};
