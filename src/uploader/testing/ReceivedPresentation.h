#pragma once

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QString>

// For tests: what the development server holds of the presentation with a
// title, read from its state folder, with the md5 of every file it holds whole.
struct ReceivedPresentation {
    QString id;
    // Its record: profile, folder, caption choice and the metadata.
    QJsonObject record;
    QJsonObject metadata;
    // md5 of each complete file by its type and sequence, e.g. "13/0".
    QMap<QString, QByteArray> files;
    int incomplete = 0;

    static QByteArray md5Of(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QCryptographicHash hash(QCryptographicHash::Md5);
        hash.addData(&file);
        return hash.result().toHex();
    }

    static ReceivedPresentation read(const QString& statePath, const QString& title)
    {
        QFile stateFile(statePath + QStringLiteral("/presentations.json"));
        stateFile.open(QIODevice::ReadOnly);
        const QJsonObject state = QJsonDocument::fromJson(stateFile.readAll()).object();
        ReceivedPresentation found;
        for (const QJsonValue& presentation : state[QStringLiteral("presentations")].toArray()) {
            const QJsonObject metadata = presentation[QStringLiteral("metadata")].toObject();
            if (metadata[QStringLiteral("presentationTitle")].toString() == title) {
                found.id = presentation[QStringLiteral("id")].toString();
                found.record = presentation.toObject();
                found.metadata = metadata;
            }
        }
        for (const QJsonValue& value : state[QStringLiteral("files")].toArray()) {
            const QJsonObject file = value.toObject();
            if (found.id.isEmpty() || file[QStringLiteral("presentationId")].toString() != found.id)
                continue;
            const QString data = statePath + QStringLiteral("/files/") + file[QStringLiteral("id")].toString();
            if (QFileInfo(data).size() < file[QStringLiteral("size")].toInteger()) {
                ++found.incomplete;
                continue;
            }
            found.files.insert(QStringLiteral("%1/%2").arg(file[QStringLiteral("type")].toInt())
                                   .arg(file[QStringLiteral("sequence")].toInt()),
                               md5Of(data));
        }
        return found;
    }
};
