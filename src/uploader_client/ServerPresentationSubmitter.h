#pragma once

#include "PresentationSubmissionProtocol.h"

#include <QVariantList>
#include <QVariantMap>

class UploaderProxy;

// Turns a presentation and its presenter into the uploader service's upload
// call: the file list and the upload attributes with the metadata inside.
// Once the service accepts the call it owns the files.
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
    static void moveFilesToImporting(const TavrinPresentation& presentation);

    UploaderProxy& m_proxy;
};
