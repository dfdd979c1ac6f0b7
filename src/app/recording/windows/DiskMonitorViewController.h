#pragma once

#include "DiskMonitorLevels.h"
#include "ViewController.h"

#include <QTimer>

#include <optional>

class DiskMonitorViewControllerDelegate;
class QLabel;
class QProgressBar;

// The free-space indicator of the recording window: polls the recordings'
// volume every few seconds for as long as it exists, shows the used space and
// the free space, and tells its delegate when the space runs low.
class DiskMonitorViewController : public ViewController
{
    Q_OBJECT

public:
    explicit DiskMonitorViewController(QWidget* parent = nullptr);

    void setDelegate(DiskMonitorViewControllerDelegate* delegate);
    DiskMonitorViewControllerDelegate* delegate() const { return m_delegate; }
    std::optional<QString> locationOnDisk() const { return m_locationOnDisk; }
    double freeSpaceInGB() const { return m_freeSpaceInGB; }
    double totalSizeInGB() const { return m_totalSizeInGB; }

    void startMonitoringDiskUsage();
    void updateDiskStats();
    void updateUI();
    // True when the free space is below the error level.
    bool validateLevels();

protected:
    void viewWillAppear() override;

private:
    void measure();
    void updateLevelIndicator();

    QProgressBar* m_levelIndicator;
    QLabel* m_label;
    QLabel* m_diskImageView;
    DiskMonitorViewControllerDelegate* m_delegate = nullptr;
    QTimer m_timer;
    std::optional<QString> m_locationOnDisk;
    double m_totalSizeInGB = 0;
    double m_freeSpaceInGB = 0;
    DiskMonitorLevels m_levels;
    int m_checkInterval = 5;
};
