/*
 * Shows a row of tiles and reports the one that is picked. Each appearance rebuilds the row from
 * the cameras the default source provider lists; a tile's selected() leads to selectionChanged(),
 * which tells the delegate and then closes the window. Escape closes it without telling the
 * delegate.
 */
#include "WebcamSelectorViewController.h"

#include "WebcamSelectorCollectionViewItem.h"
#include "WebcamSelectorViewControllerDelegate.h"
#include "SourceProvider.h"
#include "WindowCentering.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScreen>

WebcamSelectorViewController::WebcamSelectorViewController(QWidget* parent)
    : ViewController(parent)
{
    setObjectName(QStringLiteral("webcamSelector"));
    setWindowFlag(Qt::Window);
    setWindowTitle(tr("Choose a Camera"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 20, 10, 20);
    layout->setSpacing(0);
}

// Each showing lists the cameras afresh.
void WebcamSelectorViewController::viewWillAppear()
{
    ViewController::viewWillAppear();
    setupDisplay();
}

void WebcamSelectorViewController::setupDisplay()
{
    qDeleteAll(m_items);
    m_items.clear();
    // The empty entry comes first, so the row has a tile even without a camera.
    QList<std::optional<QVXCapture::CameraDevice>> content{std::nullopt};
    for (const QVXCapture::CameraDevice& device : QVXCapture::SourceProvider::defaultProvider()->cameraDevices())
        content << device;
    for (const std::optional<QVXCapture::CameraDevice>& device : content) {
        auto* item = new WebcamSelectorCollectionViewItem(device, tr("No camera"), this);
        // The device is captured by value, because the list it comes from ends with this method.
        connect(item, &WebcamSelectorCollectionViewItem::selected, this, [this, device] { selectionChanged(device); });
        layout()->addWidget(item);
        m_items << item;
    }
    const QSize item = WebcamSelectorCollectionViewItem::itemSize;
    // Two cameras make three tiles: 3 * 200 + 20 = 620 wide and 150 + 40 = 190 high, the extra
    // being the layout's margins.
    setFixedSize(item.width() * int(m_items.size()) + 20, item.height() + 40);
    if (QScreen* primary = QGuiApplication::primaryScreen())
        centerInScreen(*this, *primary);
}

void WebcamSelectorViewController::cancelOperation()
{
    close();
}

void WebcamSelectorViewController::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        cancelOperation();
        return;
    }
    ViewController::keyPressEvent(event);
}

void WebcamSelectorViewController::selectionChanged(const std::optional<QVXCapture::CameraDevice>& device)
{
    // The delegate gets a reference to this window, so it is told before close() starts the
    // deletion.
    if (m_delegate != nullptr)
        m_delegate->webcamSelector(*this, device);
    close();
}
