#pragma once

#include "TavrinPresentation.h"
#include "ToolbarViewController.h"

class QLabel;
class QListWidget;

// The least of the post-recording window: the presentation's title and
// files, and Discard back to the pre-recorder.
class PostRecorderViewController : public ToolbarViewController
{
    Q_OBJECT

public:
    explicit PostRecorderViewController(QWidget* parent = nullptr);

    TavrinPresentationPtr tavrinPresentation() const { return m_presentation; }
    void setTavrinPresentation(const TavrinPresentationPtr& presentation);
    void discard();

protected:
    void viewWillAppear() override;

private:
    void applicationShouldTerminate();

    TavrinPresentationPtr m_presentation;
    QLabel* m_title;
    QListWidget* m_files;
};
