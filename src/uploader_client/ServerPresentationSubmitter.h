#pragma once

#include "PresentationSubmissionProtocol.h"

#include <QFile>
#include <QVariantList>
#include <QVariantMap>

#include <utility>
#include <vector>

class UploaderProxy;

// Turns a presentation and its presenter into the uploader service's upload
// call: the file list and the upload attributes with the metadata inside.
// Once the service accepts the call it owns the files. Files that must move
// into the Importing folder first and cannot are refused with code 3 before
// anything reaches the service; a refused presentation's moved files go back
// where they were.
class ServerPresentationSubmitter : public PresentationSubmissionProtocol
{
public:
    // The server interface version this recorder is built for.
    static const QString supportedServerAPIVersion;

    explicit ServerPresentationSubmitter(UploaderProxy& proxy);

    bool submitUsageData(const QString& usageData, std::optional<TavrinError>* error) override;
    void uploadPresentation(TavrinPresentation& presentation, const Presenter& presenter, bool needsMove,
                            Completion completion) override;

    static QVariantMap uploadAttributes(const TavrinPresentation& presentation, const Presenter& presenter);
    static QVariantMap metadata(const TavrinPresentation& presentation, const Presenter& presenter);
    static QVariantList fileDictionaries(const TavrinPresentation& presentation);

private:
    // Each moved file with the path it had.
    using Origins = std::vector<std::pair<TavrinFilePtr, QString>>;

    // False, the rest left where they are, once a file cannot be moved.
    static bool moveFilesToImporting(const TavrinPresentation& presentation, Origins& moved);
    static void returnFiles(const Origins& moved);
    static bool moveBack(const QString& source, const QString& origin);
    static std::optional<QString> moveFile(const QString& source, const QString& folder);
    static bool copyThenRemove(const QString& source, const QString& destination);
    // Opened without following a link, and only when it is a regular file.
    static bool openRegularFile(const QString& path, QFile& file);

    UploaderProxy& m_proxy;
};
