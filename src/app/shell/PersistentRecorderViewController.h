#pragma once

#include "TavrinPresentation.h"
#include "ViewController.h"

#include <memory>

class QPushButton;
class RecordingHandler;

// The least of the recording window: records its presentation while shown,
// pauses and resumes, and stops into the post-recording window.
class PersistentRecorderViewController : public ViewController
{
    Q_OBJECT

public:
    explicit PersistentRecorderViewController(QWidget* parent = nullptr);
    ~PersistentRecorderViewController() override;

    void setTavrinPresentation(const TavrinPresentationPtr& presentation);
    TavrinPresentationPtr tavrinPresentation() const { return m_presentation; }
    RecordingHandler* recordingHandler() const { return m_recordingHandler.get(); }
    void togglePause();
    void stopRecording();

protected:
    void viewDidAppear() override;

private:
    void applicationShouldTerminate();
    // Closes the movie so that what was recorded stays readable.
    void stopRecorder();

    TavrinPresentationPtr m_presentation;
    std::unique_ptr<RecordingHandler> m_recordingHandler;
    QPushButton* m_pauseButton;
};
