#pragma once

#include <QJsonObject>
#include <QList>
#include <mutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

// One web-UI pack reply waiting to be stored.
struct PackRequest
{
    QString languageCode;
    QString languageName;
    QString md5;
    QString body; // the reply text
};

// Stores the web-UI language packs: merges each into the pages' two local.js
// scripts and records it in h5_languages.json. Lives in a thread of its own
// and works through a queue filled from the main thread.
class LanguageWorker : public QObject
{
    Q_OBJECT

public:
    // The process-wide worker, made on first use and kept until exit.
    static LanguageWorker* instance();

    LanguageWorker();
    // Ends the thread and waits for it.
    ~LanguageWorker() override;

    // Queues the pack and has the worker thread store it.
    void enqueue(const PackRequest& request);
    // Queues the pack only; the next processQueue stores it.
    void append(const PackRequest& request);
    int queued() const;

    // Merges the pack into each script under the language code: a script with
    // usable content keeps its other languages; a missing one, or one without
    // usable content, is written anew with this language alone. False when the
    // pack is empty or a script could not be written.
    static bool writeLocalJs(const QString& code, const QJsonObject& pack, const QStringList& paths);

public slots:
    // Stores every queued pack; a failed reply is reported and the next goes on.
    void processQueue();

private:
    bool take(PackRequest* request);
    void store(const PackRequest& request);

    QThread m_thread;
    mutable std::mutex m_mutex;
    QList<PackRequest> m_queue;
};
