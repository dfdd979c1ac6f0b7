#pragma once

#include "PreviewView.h"
#include "ViewController.h"

#include <QPointer>
#include <QRect>
#include <QtGlobal>

class PreRecorderPreviewViewControllerDelegate;

// The pre-recorder's large pane: the chosen display live, in the display's shape, with the
// chosen camera in its lower right corner.
class PreRecorderPreviewViewController : public ViewController
{
    Q_OBJECT

public:
    explicit PreRecorderPreviewViewController(QWidget* parent = nullptr);

    void setDelegate(PreRecorderPreviewViewControllerDelegate* delegate) { m_delegate = delegate; }
    // A display by its identifier; one that is not connected leaves the pane as it was.
    void displayPreviewWithScreen(quint32 display);
    void clearPreview();
    void setPreviewViewAspectRatio(double ratio);
    double previewViewAspectRatio() const { return m_aspectRatio; }
    // The camera's box inside a preview of that size, origin at the top left.
    static QRect cameraPreviewRectInScreenSize(const QSizeF& size);

    PreviewView* previewView() const { return m_previewView; }
    // None while no camera is shown.
    PreviewView* cameraView() const { return m_cameraView; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void clickRecognizerPressed();
    void showCamera();
    void layoutPreview();

    QWidget* m_titleBarView = nullptr;
    QWidget* m_area = nullptr;
    PreviewView* m_previewView = nullptr;
    QPointer<PreviewView> m_cameraView;
    double m_aspectRatio = 16.0 / 9.0;
    PreRecorderPreviewViewControllerDelegate* m_delegate = nullptr;
};
