#pragma once

#include <QMainWindow>

class ViewController;

// One main window of the recorder around its content. Ctrl+Q and the close
// button ask the application to quit (the window stays until the answer); a
// switch to another main window closes it without asking.
class WindowController : public QMainWindow
{
    Q_OBJECT

public:
    explicit WindowController(ViewController* content, QWidget* parent = nullptr);

    ViewController* contentViewController() const { return m_content; }
    void showWindow();
    void closeForSwitch();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void addApplicationActions();

    ViewController* m_content;
    bool m_closingForSwitch = false;
};
