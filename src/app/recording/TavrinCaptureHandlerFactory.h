#pragma once

#include "CaptureOptions.h"
#include "DefaultMetaDataCaptureHandlerFactory.h"

#include <memory>
#include <string>

class TavrinCaptureHandler;

// Answers the engine's requests for screen, camera and system-audio handlers with one routing
// handler over a PLOX file per output: the screen file and, with a camera, the camera file.
class TavrinCaptureHandlerFactory : public QVXCapture::DefaultMetaDataCaptureHandlerFactory {
public:
    // Throws when a file cannot be created.
    TavrinCaptureHandlerFactory(const QVXCapture::CaptureOptions& options,
                                QVXCapture::Handler<QVXCapture::PresentationDataPoller, QVXCapture::SlideInfo>*
                                    presentationDataHandler);
    ~TavrinCaptureHandlerFactory() override;

    // The routing handler over new PLOX files; no camera file when its path is empty.
    static std::unique_ptr<TavrinCaptureHandler> makeRoutingHandler(const std::string& screenPath,
                                                                    const std::string& cameraPath,
                                                                    const std::string& temporaryFolder,
                                                                    bool useAudioMixer, bool recordScreenAsQVX2);

    QVXCapture::MonolithicHandler* createScreenCaptureHandler() override;
    QVXCapture::AudioCaptureHandler* createSystemAudioCaptureHandler() override;
    QVXCapture::VideoCaptureHandler* createCameraCaptureHandler(const QVXCapture::CaptureOptions& options) override;
    QVXCapture::Handler<QVXCapture::PresentationDataPoller, QVXCapture::SlideInfo>* createPresentationDataHandler(
        const std::string& path) override;
    void createSystemDataFile() override;

    TavrinCaptureHandler* routingHandler() const { return m_routingHandler.get(); }

private:
    std::unique_ptr<TavrinCaptureHandler> m_routingHandler;
    QVXCapture::Handler<QVXCapture::PresentationDataPoller, QVXCapture::SlideInfo>* m_presentationDataHandler;
};
