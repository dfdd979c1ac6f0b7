/*
 * Polls the free and total size of the recordings' folder and shows them as a bar, a text and a
 * drive icon. Each poll goes through updateDiskStats, which measures first, then redraws, then
 * lets m_levels judge the same figures and notify the delegate. The sizes are members, so drawing
 * and judging use one measurement.
 */
#include "DiskMonitorViewController.h"

#include "DiskMonitor.h"
#include "USBRecorderManager.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QStyle>

namespace {

// The sizes named GB in this class count units of 1024 to the third power.
constexpr double bytesPerGiB = 1024.0 * 1024 * 1024;
// The indicator counts in MiB: a progress bar holds whole numbers.
constexpr double mibPerGiB = 1024;

} // namespace

DiskMonitorViewController::DiskMonitorViewController(QWidget* parent)
    : ViewController(parent)
    , m_levelIndicator(new QProgressBar(this))
    , m_label(new QLabel(this))
    , m_diskImageView(new QLabel(this))
{
    setObjectName(QStringLiteral("diskMonitor"));
    m_levelIndicator->setObjectName(QStringLiteral("levelIndicator"));
    m_levelIndicator->setTextVisible(false);
    m_levelIndicator->setFixedHeight(8);
    m_label->setObjectName(QStringLiteral("label"));
    m_diskImageView->setObjectName(QStringLiteral("diskImageView"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(m_diskImageView);
    layout->addWidget(m_levelIndicator, 1);
    layout->addWidget(m_label);
    // The interval is kept in seconds: 5 becomes 5000 ms.
    m_timer.setInterval(m_checkInterval * 1000);
    connect(&m_timer, &QTimer::timeout, this, &DiskMonitorViewController::updateDiskStats);
    // Asked once, here; later polls measure this same folder.
    m_locationOnDisk = DiskMonitor::folderToMonitor();
    startMonitoringDiskUsage();
}

void DiskMonitorViewController::setDelegate(DiskMonitorViewControllerDelegate* delegate)
{
    m_delegate = delegate;
    // The levels hold their own pointer to the delegate, so both must change together.
    m_levels.setDelegate(delegate);
}

void DiskMonitorViewController::startMonitoringDiskUsage()
{
    m_timer.start();
    // The first poll comes at once, after whoever made the indicator has
    // become its delegate.
    QTimer::singleShot(0, this, &DiskMonitorViewController::updateDiskStats);
}

// Shows fresh figures but does not judge them: becoming visible sends the delegate no warning.
void DiskMonitorViewController::viewWillAppear()
{
    measure();
    updateUI();
}

void DiskMonitorViewController::updateDiskStats()
{
    measure();
    updateUI();
    validateLevels();
}

void DiskMonitorViewController::measure()
{
    // Without a folder the sizes keep their last values, at first zero. The pair comes with the
    // free space first.
    if (m_locationOnDisk)
        std::tie(m_freeSpaceInGB, m_totalSizeInGB) = DiskMonitor::getDiskInformation(*m_locationOnDisk);
}

void DiskMonitorViewController::updateUI()
{
    updateLevelIndicator();
    // A free space of 1.5 is 1610612736 bytes, which an English locale shows as 1.5 GB: the
    // traditional format divides by 1024 but keeps the familiar unit names.
    const qint64 freeBytes = qint64(m_freeSpaceInGB * bytesPerGiB);
    m_label->setText(QLocale().formattedDataSize(freeBytes, 1, QLocale::DataSizeTraditionalFormat) + QLatin1Char(' ')
                     + tr("free", "free"));
    const bool portable = USBRecorderManager::shared().USBMode();
    m_diskImageView->setProperty("imageName", portable ? "usbDriveDisconnected" : "HardDrive");
    const QIcon image = style()->standardIcon(portable ? QStyle::SP_DriveFDIcon : QStyle::SP_DriveHDIcon);
    m_diskImageView->setPixmap(image.pixmap(16, 16));
}

void DiskMonitorViewController::updateLevelIndicator()
{
    const double used = m_totalSizeInGB - m_freeSpaceInGB;
    // With 500 in total and 100 free, the bar stands at 409600 of 512000. While nothing is
    // measured both ends are 0, which Qt treats as a busy indicator.
    m_levelIndicator->setRange(0, int(m_totalSizeInGB * mibPerGiB));
    m_levelIndicator->setValue(int(used * mibPerGiB));
    // Warning and critical colours once the used space passes the total less
    // each level, as the free space shrinks below it.
    const char* colour = "rgb(76, 175, 80)";
    // Used space above the total less a level means free space below that level: with a total of
    // 100 and a level of 2, 98.5 used is above 98, as 1.5 free is below 2. The error level is
    // tested first, so red wins where both hold.
    if (used > m_totalSizeInGB - DiskMonitor::errorLevel)
        colour = "rgb(214, 40, 40)";
    else if (used > m_totalSizeInGB - DiskMonitor::warningLevel)
        colour = "rgb(240, 180, 0)";
    m_levelIndicator->setStyleSheet(QStringLiteral("QProgressBar { border: 1px solid rgb(146, 146, 146); "
                                                   "border-radius: 3px; background: white; }"
                                                   "QProgressBar::chunk { background: %1; }")
                                        .arg(QLatin1String(colour)));
}

// Judges the last measurement and takes no new one, so call it after a poll.
bool DiskMonitorViewController::validateLevels()
{
    return m_levels.validateLevels(m_freeSpaceInGB);
}
