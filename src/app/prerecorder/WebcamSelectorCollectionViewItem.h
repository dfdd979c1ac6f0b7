#pragma once

#include "CameraDevice.h"

#include <QWidget>

#include <memory>
#include <optional>

class DisplayIndicator;
class QLabel;
class PreviewView;

// One tile of the webcam selector: a camera's live picture, or a message ("No camera"). The
// tile is ringed in red on screen while the pointer rests on it.
class WebcamSelectorCollectionViewItem : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize itemSize{200, 150};

    // No device: the tile shows the message.
    WebcamSelectorCollectionViewItem(std::optional<QVXCapture::CameraDevice> device, const QString& message,
                                     QWidget* parent = nullptr);
    ~WebcamSelectorCollectionViewItem() override;

    const std::optional<QVXCapture::CameraDevice>& representedObject() const { return m_device; }
    void displayDevice(const QVXCapture::CameraDevice& device);
    void displayMessage(const QString& text);
    DisplayIndicator* displayIndicator() const { return m_displayIndicator.get(); }
    PreviewView* preview() const { return m_preview; }
    // The device's name over the foot of its picture; none on a message tile.
    QLabel* nameLabel() const { return m_nameLabel; }

signals:
    void selected();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void showName(const QString& name);

    std::optional<QVXCapture::CameraDevice> m_device;
    PreviewView* m_preview = nullptr;
    QLabel* m_nameLabel = nullptr;
    std::unique_ptr<DisplayIndicator> m_displayIndicator;
};
