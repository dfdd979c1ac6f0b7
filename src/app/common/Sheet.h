#pragma once

#include <QDialog>
#include <QPointer>

class ViewController;

// A window-modal dialog that shows one controller over its parent window.
// Escape and the window's close button go to the controller, which decides.
class Sheet : public QDialog
{
    Q_OBJECT

public:
    static Sheet* beginSheet(QWidget* parentWindow, ViewController* content);

    ViewController* contentController() const { return m_content; }
    // Closes the sheet and lets it go.
    void end();
    // Escape: the controller decides.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Sheet(QWidget* parentWindow, ViewController* content);

    QPointer<ViewController> m_content;
};
