#pragma once

#include "ViewController.h"

class QLabel;

// The recorder's version, build and build date, the maker's web site and the
// way to the diagnostics.
class AboutViewController : public ViewController
{
    Q_OBJECT

public:
    explicit AboutViewController(QWidget* parent = nullptr);

    void updateVersion();
    void updateBuildDate();
    void qvxLinkPressed();
    void showDiagnostics();

protected:
    void viewWillAppear() override;

private:
    QLabel* m_versionNumber;
    QLabel* m_bundleDate;
};
