#pragma once

#include <QHash>
#include <QString>
#include <QWebEngineUrlSchemeHandler>

// Serves local folders under virtual hosts of one custom scheme: with the
// folder /app/assets/html published as corvane://pages, the address
// corvane://pages/common/index.html reads /app/assets/html/common/index.html.
// Nothing outside a published folder is served.
class LocalFolderScheme : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT

public:
    explicit LocalFolderScheme(QObject* parent = nullptr);

    // host compared without letter case; folder without a trailing "/".
    void addFolder(const QString& host, const QString& folder);

    // The file an address of this scheme stands for; empty when it lies
    // outside every published folder.
    QString fileFor(const QUrl& url) const;

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    QHash<QString, QString> m_folders;
};
