#pragma once

#include <QString>
#include <QWidget>

class StoryboardSegue;

// The content of a window or a sheet. Segues are performed by identifier
// through the storyboard registry; the source may refuse one and prepares the
// destination before it shows.
class ViewController : public QWidget
{
    Q_OBJECT

public:
    explicit ViewController(QWidget* parent = nullptr);

    virtual bool shouldPerformSegue(const QString& identifier, QObject* sender);
    virtual void prepare(StoryboardSegue& segue, QObject* sender);
    // The destination, or nothing when the segue is unknown or refused.
    ViewController* performSegue(const QString& identifier, QObject* sender = nullptr);

    // Closes the sheet this controller is shown in; nothing when it is not in one.
    void dismiss();
    // Escape and the sheet's close button; by default they dismiss the sheet.
    virtual void cancelOperation();

protected:
    virtual void viewWillAppear() {}
    virtual void viewDidAppear() {}
    void showEvent(QShowEvent* event) override;

private:
    bool m_appeared = false;
};
