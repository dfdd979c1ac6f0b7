/*
 * Declares an observer that shares ownership of its recorder, which therefore still exists when
 * the destructor detaches, and that cannot be copied because the recorder was given this object's
 * address.
 */
#pragma once

#include "Observer.h"

#include <memory>

// Watches an engine recorder for states nobody handles.
class QVXCaptureErrorHandler : public QVXCapture::Observer {
public:
    explicit QVXCaptureErrorHandler(std::shared_ptr<QVXCapture::Recorder> recorder);
    QVXCaptureErrorHandler(const QVXCaptureErrorHandler&) = delete;
    QVXCaptureErrorHandler& operator=(const QVXCaptureErrorHandler&) = delete;
    ~QVXCaptureErrorHandler() override;

    void observerUpdate(QVXCapture::Recorder& recorder) override;

private:
    std::shared_ptr<QVXCapture::Recorder> m_recorder;
};
