/*
 * Holds the two login tabs and tells a delegate which one is showing. Each change of tab updates
 * the current tab first and then calls the delegate, so the delegate can already ask for
 * currentTab().
 */
#include "SelfHostedLoginTabViewController.h"

#include "GuestLoginInfoViewController.h"
#include "LocalizedString.h"
#include "PresenterLoginInfoViewController.h"
#include "SelfHostedLoginTabViewControllerDelegate.h"

#include <QTabWidget>
#include <QVBoxLayout>

SelfHostedLoginTabViewController::SelfHostedLoginTabViewController(QWidget* parent)
    : ViewController(parent), m_tabView(new QTabWidget(this))
{
    setObjectName(QStringLiteral("selfHostedLoginTabs"));
    m_tabView->setObjectName(QStringLiteral("loginTabView"));
    m_tabView->addTab(new PresenterLoginInfoViewController, QStringLiteral("Presenter"));
    m_tabView->addTab(new GuestLoginInfoViewController, QStringLiteral("Guest"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabView);
    // Connected after the tabs are added, so the selection made by the first addTab() goes
    // unreported here; setDelegate() makes up for it by reporting the current tab at once.
    connect(m_tabView, &QTabWidget::currentChanged, this, &SelfHostedLoginTabViewController::tabViewDidSelectItem);
}

void SelfHostedLoginTabViewController::setDelegate(SelfHostedLoginTabViewControllerDelegate* delegate)
{
    m_delegate = delegate;
    tabViewDidSelectItem(m_tabView->currentIndex());
}

void SelfHostedLoginTabViewController::tabViewDidSelectItem(int index)
{
    // QTabWidget gives -1 when it has no current tab.
    if (index < 0)
        return;
    // The labels serve as keys: they must match the addTab() texts exactly, so translating one
    // side alone would leave the current tab unchanged.
    const QString label = m_tabView->tabText(index);
    if (label == QLatin1String("Presenter"))
        m_currentTab = SelfHostedLoginTab::Presenter;
    else if (label == QLatin1String("Guest"))
        m_currentTab = SelfHostedLoginTab::Guest;
    auto* tabController = qobject_cast<ViewController*>(m_tabView->widget(index));
    if (tabController && m_delegate)
        m_delegate->loginTabViewDidChangeTabs(tabController);
}
