/*
 * Wraps a controller in a dialog and turns Escape and the close button into a cancel request,
 * which leaves the controller to call end() when it is ready.
 */
#include "Sheet.h"

#include "ViewController.h"

#include <QCloseEvent>
#include <QVBoxLayout>

Sheet* Sheet::beginSheet(QWidget* parentWindow, ViewController* content)
{
    auto* sheet = new Sheet(parentWindow, content);
    sheet->show();
    return sheet;
}

Sheet::Sheet(QWidget* parentWindow, ViewController* content) : QDialog(parentWindow), m_content(content)
{
    setObjectName(QStringLiteral("sheet"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(parentWindow ? Qt::WindowModal : Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    setWindowTitle(content->windowTitle());
}

void Sheet::end()
{
    // Goes straight to done(), because reject() would ask the controller again.
    done(QDialog::Rejected);
}

void Sheet::reject()
{
    if (m_content)
        m_content->cancelOperation();
    else
        end();
}

void Sheet::closeEvent(QCloseEvent* event)
{
    // Ignored so that the window stays open until the controller decides.
    event->ignore();
    reject();
}
