/*
 * Reads and replaces property lists in the Controller folder. Both directions open the folder
 * first and then work on a bare file name through FolderDescriptor, while PropertyList converts
 * between bytes and values. The two specific writers only prepare their value and go through
 * write(), which logs a failure and returns false.
 */
#include "ControllerFiles.h"

#include "FilePaths.h"
#include "FolderDescriptor.h"
#include "PropertyList.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace {

// Readers open the link the response holds, so no one but the service may change it.
constexpr mode_t kServiceOnlyWritableFile = 0644;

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
    // A null at any depth becomes a string, so its key or place is kept: in [1, null, 3] the 3
    // stays at index 2.
    if (value.isNull())
        return QString(QLatin1String(""));
    return value;
}

}  // namespace

std::optional<QVariantMap> ControllerFiles::readDictionary(const QString& path)
{
    const QFileInfo info(path);
    const std::optional<FolderDescriptor> folder = FolderDescriptor::open(info.path());
    const std::optional<QByteArray> content =
        folder ? folder->readFile(info.fileName(), maximumFileSize) : std::nullopt;
    // A missing folder, a missing file and one over the size limit all end here alike; the caller
    // cannot tell them apart.
    if (!content)
        return std::nullopt;
    const std::optional<QVariant> value = PropertyList::fromData(*content);
    if (!value || value->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value->toMap();
}

bool ControllerFiles::write(const QString& path, const QVariant& value, mode_t mode)
{
    const QFileInfo info(path);
    QDir().mkpath(info.path());
    QString error;
    // The value is converted before the folder is touched, so one that cannot be written as XML
    // leaves the old file in place.
    const std::optional<QByteArray> content = PropertyList::toXml(value, &error);
    std::optional<FolderDescriptor> folder = FolderDescriptor::open(info.path(), &error);
    if (!content || !folder || !folder->replaceFile(info.fileName(), *content, mode, &error)) {
        qWarning().noquote() << "Cannot write" << path << error;
        return false;
    }
    return true;
}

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
    // toList() turns the string list into a QVariantList with one item for each endpoint, in the
    // same order.
    return write(endpointListPath(), QVariant(endpoints).toList());
}

bool ControllerFiles::writeServerResponse(const QVariantMap& results,
                                          const std::optional<QString>& presentationStartTime)
{
    QVariantMap contents = withoutNulls(results).toMap();
    // Inserted after the answer's own elements, so it replaces one of the same name. Without a
    // start time the answer's element, if there is one, stays.
    if (presentationStartTime)
        contents.insert(QStringLiteral("presentationStartTime"), *presentationStartTime);
    return write(serverResponsePath(), contents, kServiceOnlyWritableFile);
}
