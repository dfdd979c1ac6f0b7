/*
 * Turns the configuration file's dictionary, a secret key from a second file and the installation
 * values into typed settings. read() gathers the three once and the getters work on that copy, so
 * a later change on disk shows only in a newly read object. A few private helpers settle type and
 * fall-back for the getters: text() and installedText() for strings, wholeNumber() and
 * wholeNumberOr() for numbers, flag() for switches. Folders and the certificate authority file go
 * through installedText(), which does not look at the configuration file's values.
 */
#include "UploaderConfiguration.h"

#include "ControllerFiles.h"
#include "FilePaths.h"
#include "InstallationSettings.h"
#include "PropertyList.h"
#include "StringConversions.h"

#include <QDebug>

#include <algorithm>
#include <limits>

namespace {

const QString kDefaultServer = QStringLiteral("defaultServer");

}  // namespace

UploaderConfiguration::UploaderConfiguration(QVariantMap values, QString secretKey, QVariantMap installation)
    : m_values(std::move(values)), m_secretKey(std::move(secretKey)), m_installation(std::move(installation))
{
}

const QStringList& UploaderConfiguration::installationKeys()
{
    // These four names are repeated as arguments of installedText() below. A key that moves to the
    // installation file has to be added here too, or ignoredKeys() will not report it.
    static const QStringList keys{QStringLiteral("spoolDirectory"), QStringLiteral("fileDirectory"),
                                  QStringLiteral("finishedDirectory"), QStringLiteral("SslCertificateAuthorityFile")};
    return keys;
}

QString UploaderConfiguration::configurationPath()
{
    return FilePaths::uploaderPlistPath();
}

QString UploaderConfiguration::secretsPath()
{
    // Without HALVORN_ROOT the prefix is empty and the path starts at /etc; with
    // HALVORN_ROOT=/tmp/r it becomes /tmp/r/etc/halvorn-recorder/uploader-secrets.plist.
    return qEnvironmentVariable("HALVORN_ROOT") + QStringLiteral("/etc/halvorn-recorder/uploader-secrets.plist");
}

std::optional<UploaderConfiguration> UploaderConfiguration::read()
{
    return read(configurationPath(), secretsPath());
}

std::optional<UploaderConfiguration> UploaderConfiguration::read(const QString& path, const QString& secretsPath)
{
    auto values = ControllerFiles::readDictionary(path);
    if (!values)
        return std::nullopt;
    // A missing or unreadable secrets file is no failure, unlike a missing configuration: the key
    // stays empty, a warning is logged and the configuration is still returned.
    const auto secrets = PropertyList::readDictionary(secretsPath);
    const QString secretKey = secrets ? secrets->value(QStringLiteral("RESTSecretKey")).toString() : QString();
    if (secretKey.isEmpty())
        qWarning("Uploader: no REST secret key is installed; server calls go out unsigned");
    return UploaderConfiguration(std::move(*values), secretKey, InstallationSettings::values());
}

bool UploaderConfiguration::storeDefaultServer(const QString& server, const QString& path)
{
    auto values = ControllerFiles::readDictionary(path);
    if (!values)
        return false;
    // The whole dictionary is read, changed in one place and written back, so the other keys
    // survive. Objects read earlier keep the old server.
    values->insert(kDefaultServer, server);
    return ControllerFiles::write(path, *values);
}

std::optional<QString> UploaderConfiguration::text(const char* key) const
{
    const QVariant value = m_values.value(QLatin1String(key));
    // Only a value stored as a string counts: a number under this key gives nothing rather than
    // its digits. A missing key yields an invalid variant, which fails the same test.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

QStringList UploaderConfiguration::ignoredKeys() const
{
    QStringList ignored;
    for (const QString& key : installationKeys())
        if (m_values.contains(key))
            ignored.append(key);
    return ignored;
}

std::optional<QString> UploaderConfiguration::installedText(const char* key) const
{
    const QVariant value = m_installation.value(QLatin1String(key));
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<qint64> UploaderConfiguration::wholeNumber(const char* key) const
{
    // Nothing means the key is missing, which callers must be able to tell from a stored 0.
    const QVariant value = m_values.value(QLatin1String(key));
    if (!value.isValid())
        return std::nullopt;
    // Booleans are handled before the text conversion, because true would become the word "true",
    // which reads as 0 instead of 1.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    return StringConversions::qvxLongLongValue(value.toString());
}

int UploaderConfiguration::wholeNumberOr(const char* key, int fallback) const
{
    const auto number = wholeNumber(key);
    if (!number)
        return fallback;
    // The fall-back serves missing keys only. A number beyond the range of int is held at its
    // limit: 3000000000 gives 2147483647, where a bare cast would not keep the value.
    return static_cast<int>(
        std::clamp<qint64>(*number, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

bool UploaderConfiguration::flag(const char* key) const
{
    const QVariant value = m_values.value(QLatin1String(key));
    // Strings need their own branch because wholeNumber() would read "true" as 0. After trimming
    // and lowering, " Yes " is true by its word and "2" by its number, while "0" is false.
    if (value.typeId() == QMetaType::QString) {
        const QString lowered = value.toString().trimmed().toLower();
        return lowered == QLatin1String("true") || lowered == QLatin1String("yes") ||
               StringConversions::qvxLongLongValue(lowered) != 0;
    }
    // Stored numbers and booleans end here, and so does a missing key, which counts as false.
    return wholeNumber(key).value_or(0) != 0;
}

std::optional<QString> UploaderConfiguration::defaultServer() const
{
    return text("defaultServer");
}

// Delete-all empties these folders, so the fall-backs are folders of their own.
QString UploaderConfiguration::spoolDirectory() const
{
    return installedText("spoolDirectory").value_or(FilePaths::queuedDirectory());
}

QString UploaderConfiguration::fileDirectory() const
{
    return installedText("fileDirectory").value_or(FilePaths::uploaderDirectory() + QStringLiteral("/Files"));
}

QString UploaderConfiguration::finishedDirectory() const
{
    return installedText("finishedDirectory").value_or(FilePaths::uploaderDirectory() + QStringLiteral("/Finished"));
}

std::optional<int> UploaderConfiguration::restTimeOut() const
{
    // Tested apart so that a missing time-out stays distinct from a configured 0; the fall-back 0
    // in the last line is therefore not reached.
    if (!wholeNumber("RESTTimeOut"))
        return std::nullopt;
    return wholeNumberOr("RESTTimeOut", 0);
}

int UploaderConfiguration::restNumberOfAttempts() const
{
    return wholeNumberOr("RESTNumberOfAttempts", 1);
}

int UploaderConfiguration::numberOfAttemptsPerChunk() const
{
    return wholeNumberOr("NumberOfAttemptsPerChunk", 5);
}

int UploaderConfiguration::numberOfAttemptsBeforeRedirection() const
{
    return wholeNumberOr("NumberOfAttemptsBeforeRedirection", 5);
}

int UploaderConfiguration::defaultChunkSize() const
{
    // A stored "0" is returned as 0, not replaced by the fall-back.
    return wholeNumberOr("DefaultChunkSize", 1000000);
}

int UploaderConfiguration::maxChunkSize() const
{
    return wholeNumberOr("MaxChunkSize", 4000000);
}

int UploaderConfiguration::pauseBetweenUploads() const
{
    return wholeNumberOr("PauseBetweenUploads", 5);
}

bool UploaderConfiguration::disableUploads() const
{
    return flag("DisableUploads");
}

std::optional<QString> UploaderConfiguration::uploaderVersion() const
{
    return text("UploaderVersion");
}

bool UploaderConfiguration::ignoreSslCertificateErrors() const
{
    return flag("IgnoreSslCertificateErrors");
}

std::optional<QString> UploaderConfiguration::teamId() const
{
    return text("teamId");
}

std::optional<QString> UploaderConfiguration::flexibleAPIVersion() const
{
    return text("FlexibleAPIVersion");
}

QString UploaderConfiguration::apiKey() const
{
    return text("apiKey").value_or(QString());
}

QString UploaderConfiguration::sslCertificateAuthorityFile() const
{
    return installedText("SslCertificateAuthorityFile").value_or(QString());
}
