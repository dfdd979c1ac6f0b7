#pragma once

#include "ProgressItem.h"
#include "ViewController.h"

#include <QList>

#include <functional>
#include <memory>

class ProgressIndicator;
class QLabel;

// The content of the progress sheet: a title line and a bar that follows the
// summed progress of its items, or that its caller drives directly. When the
// sum first equals the bar's maximum, monitoring ends and the completion runs.
class ProgressViewController : public ViewController
{
    Q_OBJECT

public:
    explicit ProgressViewController(QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_titleLabel; }
    ProgressIndicator* progressIndicator() const { return m_progressIndicator; }
    const QList<ProgressItemPtr>& progressItems() const { return m_progressItems; }
    bool monitoringProgress() const { return m_monitoringProgress; }
    void setMonitoringProgress(bool monitoring) { m_monitoringProgress = monitoring; }
    void setProgressCompletion(std::function<void()> completion) { m_progressCompletion = std::move(completion); }

    void addProgressItems(const QList<ProgressItemPtr>& items);
    void updateProgress();

    // Cancelling is not offered: the work runs to its end.
    void cancelOperation() override {}

private:
    class ItemObserver;

    QLabel* m_titleLabel;
    ProgressIndicator* m_progressIndicator;
    QList<ProgressItemPtr> m_progressItems;
    bool m_monitoringProgress = false;
    std::function<void()> m_progressCompletion;
    // Items hold this weakly and may report from any thread; it outlives
    // nothing but its reports, which reach the controller only while it exists.
    std::shared_ptr<ProgressItemDelegate> m_itemObserver;
};
