#pragma once

#include "CameraDevice.h"
#include "ViewController.h"

#include <QList>

#include <optional>

class WebcamSelectorCollectionViewItem;
class WebcamSelectorViewControllerDelegate;

// A small window with a tile for "No camera" and a live tile per camera, in which the
// presenter picks the camera for the next recording. Escape closes it without a choice.
class WebcamSelectorViewController : public ViewController
{
    Q_OBJECT

public:
    explicit WebcamSelectorViewController(QWidget* parent = nullptr);

    void setDelegate(WebcamSelectorViewControllerDelegate* delegate) { m_delegate = delegate; }
    void setupDisplay();
    void cancelOperation() override;
    const QList<WebcamSelectorCollectionViewItem*>& items() const { return m_items; }

protected:
    void viewWillAppear() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void selectionChanged(const std::optional<QVXCapture::CameraDevice>& device);

    QList<WebcamSelectorCollectionViewItem*> m_items;
    WebcamSelectorViewControllerDelegate* m_delegate = nullptr;
};
