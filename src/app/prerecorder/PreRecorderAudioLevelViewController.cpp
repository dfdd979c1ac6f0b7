/*
 * Sets the level view up as a titled panel: it fills its own background and puts a title label
 * above what the base class laid out.
 */
#include "PreRecorderAudioLevelViewController.h"

#include "TavrinColors.h"

#include <QLabel>
#include <QVBoxLayout>

PreRecorderAudioLevelViewController::PreRecorderAudioLevelViewController(QWidget* parent)
    : AudioLevelViewController(parent)
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, TavrinColors::secondaryViewBackground());
    setPalette(palette);
    auto* title = new QLabel(tr("Microphone"), this);
    title->setObjectName(QStringLiteral("titleBarView"));
    title->setContentsMargins(8, 4, 8, 4);
    title->setAutoFillBackground(true);
    palette.setColor(QPalette::Window, TavrinColors::secondaryViewTitleBar());
    title->setPalette(palette);
    m_titleBarView = title;
    // Relies on the base class having installed a QVBoxLayout; index 0 puts the title on top.
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, m_titleBarView);
}
