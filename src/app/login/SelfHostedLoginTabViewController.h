#pragma once

#include "SelfHostedLoginTab.h"
#include "ViewController.h"

class SelfHostedLoginTabViewControllerDelegate;
class QTabWidget;

// The presenter and guest tabs of the self-hosted login form, told apart by
// their labels.
class SelfHostedLoginTabViewController : public ViewController
{
    Q_OBJECT

public:
    explicit SelfHostedLoginTabViewController(QWidget* parent = nullptr);

    SelfHostedLoginTab currentTab() const { return m_currentTab; }
    void setDelegate(SelfHostedLoginTabViewControllerDelegate* delegate);
    QTabWidget* tabView() const { return m_tabView; }

private:
    void tabViewDidSelectItem(int index);

    QTabWidget* m_tabView;
    SelfHostedLoginTab m_currentTab = SelfHostedLoginTab::Presenter;
    SelfHostedLoginTabViewControllerDelegate* m_delegate = nullptr;
};
