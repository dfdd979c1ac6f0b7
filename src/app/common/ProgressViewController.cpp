/*
 * Shows the summed progress of several work items and calls a completion once all are done. A
 * report from any thread goes through the observer, which queues updateProgress() on the main
 * thread, and that adds up the items afresh. Reports therefore need not arrive in order, as none
 * of them carries a value that is used.
 */
#include "ProgressViewController.h"

#include "ProgressIndicator.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

// Every report becomes one later call of updateProgress on the main thread;
// the items are read there only.
class ProgressViewController::ItemObserver : public ProgressItemDelegate
{
public:
    explicit ItemObserver(ProgressViewController* controller) : m_controller(controller) {}

    void progressItem(ProgressItem&, double) override
    {
        // Queued to the application object, not to the controller, which may be gone by then. The
        // guarded pointer is tested on the main thread, where widgets are destroyed.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [controller = m_controller] {
                if (controller)
                    controller->updateProgress();
            },
            Qt::QueuedConnection);
    }

private:
    QPointer<ProgressViewController> m_controller;
};

ProgressViewController::ProgressViewController(QWidget* parent)
    : ViewController(parent), m_titleLabel(new QLabel(this)), m_progressIndicator(new ProgressIndicator(this)),
      m_itemObserver(std::make_shared<ItemObserver>(this))
{
    setObjectName(QStringLiteral("progressViewController"));
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLabel->setAccessibleName(QStringLiteral("Progress title"));
    m_progressIndicator->setObjectName(QStringLiteral("progressIndicator"));
    m_progressIndicator->setAccessibleName(QStringLiteral("Progress"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(m_titleLabel);
    layout->addWidget(m_progressIndicator);
    setMinimumWidth(420);
}

void ProgressViewController::addProgressItems(const QList<ProgressItemPtr>& items)
{
    for (const ProgressItemPtr& item : items) {
        m_progressItems.append(item);
        item->setDelegate(m_itemObserver);
        // Each item adds at most 1, so three items give a maximum of 3.
        m_progressIndicator->setMaxValue(double(m_progressItems.size()));
    }
}

void ProgressViewController::updateProgress()
{
    if (!m_monitoringProgress)
        return;
    double sum = 0.0;
    for (const ProgressItemPtr& item : std::as_const(m_progressItems))
        sum += item->currentProgress();
    m_progressIndicator->setDoubleValue(sum);
    // Exact comparison works because whole numbers add up exactly: three items at 1.0 make 3.0. An
    // item that stops at 0.999 keeps the work unfinished.
    if (m_progressIndicator->doubleValue() != m_progressIndicator->maxValue())
        return;
    // Cleared before the completion runs, so updates still in the queue cannot call it a second
    // time.
    m_monitoringProgress = false;
    if (m_progressCompletion)
        m_progressCompletion();
}
