#include "ControllerFiles.h"

#include "FilePaths.h"
#include "PropertyList.h"

#include <QDebug>
#include <QDir>
#include <QFile>

namespace {

constexpr QFileDevice::Permissions kGroupReadableFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                        QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                        QFileDevice::ReadOther;

// Empty answer elements are null values, which a property list cannot hold.
QVariant withoutNulls(const QVariant& value)
{
    if (value.typeId() == QMetaType::QVariantMap) {
        QVariantMap cleaned;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            cleaned.insert(it.key(), withoutNulls(it.value()));
        return cleaned;
    }
    if (value.typeId() == QMetaType::QVariantList) {
        QVariantList cleaned;
        for (const auto& item : value.toList())
            cleaned.append(withoutNulls(item));
        return cleaned;
    }
    if (value.isNull())
        return QString(QLatin1String(""));
    return value;
}

bool writeControllerFile(const QString& path, const QVariant& value)
{
    QDir().mkpath(FilePaths::controllerDirectory());
    if (!PropertyList::write(path, value)) {
        qWarning() << "Cannot write" << path;
        return false;
    }
    QFile::setPermissions(path, kGroupReadableFile);
    return true;
}

}  // namespace

QString ControllerFiles::endpointListPath()
{
    return FilePaths::controllerDirectory() + QStringLiteral("/controllers.plist");
}

QString ControllerFiles::serverResponsePath()
{
    return FilePaths::controllerDirectory() + QStringLiteral("/serverResponse.plist");
}

bool ControllerFiles::writeEndpointList(const QStringList& endpoints)
{
    return writeControllerFile(endpointListPath(), QVariant(endpoints).toList());
}

bool ControllerFiles::writeServerResponse(const QVariantMap& results,
                                          const std::optional<QString>& presentationStartTime)
{
    QVariantMap contents = withoutNulls(results).toMap();
    if (presentationStartTime)
        contents.insert(QStringLiteral("presentationStartTime"), *presentationStartTime);
    return writeControllerFile(serverResponsePath(), contents);
}
