#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// The uploader's configuration "Uploader.plist" in the Controller folder, set
// at installation. Numbers may be stored as numbers or as digit strings.
// Every member of the recording group can rewrite that file, so the keys that
// name folders or files or change whom the service trusts come only from the
// installation file, which root alone can write; the REST secret key lives in
// a file only root can read.
class UploaderConfiguration {
public:
    explicit UploaderConfiguration(QVariantMap values = {}, QString secretKey = {}, QVariantMap installation = {});

    static QString configurationPath();
    static QString secretsPath();
    // Nothing when the configuration file is missing or unreadable.
    static std::optional<UploaderConfiguration> read();
    static std::optional<UploaderConfiguration> read(const QString& path, const QString& secretsPath);
    // The keys that only the installation file may set.
    static const QStringList& installationKeys();
    // The installation keys the configuration file names, which are not used.
    QStringList ignoredKeys() const;
    // Reads the file, changes "defaultServer" and writes it back atomically.
    static bool storeDefaultServer(const QString& server, const QString& path = configurationPath());

    std::optional<QString> defaultServer() const;
    QString spoolDirectory() const;
    QString fileDirectory() const;
    QString finishedDirectory() const;
    std::optional<int> restTimeOut() const;
    int restNumberOfAttempts() const;
    int numberOfAttemptsPerChunk() const;
    int numberOfAttemptsBeforeRedirection() const;
    int defaultChunkSize() const;
    int maxChunkSize() const;
    int pauseBetweenUploads() const;
    bool disableUploads() const;
    std::optional<QString> uploaderVersion() const;
    bool ignoreSslCertificateErrors() const;
    std::optional<QString> teamId() const;
    std::optional<QString> flexibleAPIVersion() const;
    // The client API key, which the recorder and the share plug-in send too.
    QString apiKey() const;
    QString secretKey() const { return m_secretKey; }
    // Extra roots to trust for the server's certificate; empty: the system's.
    QString sslCertificateAuthorityFile() const;

    const QVariantMap& values() const { return m_values; }

private:
    std::optional<QString> text(const char* key) const;
    std::optional<QString> installedText(const char* key) const;
    std::optional<qint64> wholeNumber(const char* key) const;
    int wholeNumberOr(const char* key, int fallback) const;
    bool flag(const char* key) const;

    QVariantMap m_values;
    QString m_secretKey;
    QVariantMap m_installation;
};
