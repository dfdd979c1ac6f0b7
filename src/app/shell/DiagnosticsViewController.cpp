/*
 * Gathers diagnostic text on a background thread, shows it, and puts it on the clipboard or into a
 * file. Each gather disables both buttons and shows the spinner; the result returns to the GUI
 * thread, where showDiagnosticInfo stores it and turns the window back. Copying and saving work
 * from the stored text, not from the text view, and do nothing while none is stored. The stored
 * text survives a new gather until the next result replaces it.
 */
#include "DiagnosticsViewController.h"

#include "BackgroundWork.h"
#include "Diagnostics.h"
#include "ProgressIndicator.h"
#include "ServerStatusProviderProtocol.h"
#include "SlowWork.h"
#include "UploaderProviderFactory.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

const QString DiagnosticsViewController::proposedFileName = QStringLiteral("Halvorn Tavrin diagnostic information.txt");

DiagnosticsViewController::DiagnosticsViewController(QWidget* parent)
    : ViewController(parent)
    , m_textView(new QPlainTextEdit(this))
    , m_clipboardButton(new QPushButton(tr("Copy to Clipboard"), this))
    , m_saveButton(new QPushButton(tr("Save…"), this))
    , m_spinner(new ProgressIndicator(this))
{
    setObjectName(QStringLiteral("diagnostics"));
    m_textView->setObjectName(QStringLiteral("textView"));
    m_textView->setReadOnly(true);
    m_textView->setAccessibleName(tr("Diagnostic information"));
    m_clipboardButton->setObjectName(QStringLiteral("clipboardButton"));
    m_clipboardButton->setAccessibleName(m_clipboardButton->text());
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setAccessibleName(tr("Save"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_spinner);
    buttons->addStretch();
    buttons->addWidget(m_clipboardButton);
    buttons->addWidget(m_saveButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_textView);
    layout->addLayout(buttons);
    resize(560, 400);
    // Nothing to copy or save until the text is gathered.
    m_clipboardButton->setEnabled(false);
    m_saveButton->setEnabled(false);
    m_textView->hide();
    connect(m_clipboardButton, &QPushButton::clicked, this, &DiagnosticsViewController::copyToClipboard);
    connect(m_saveButton, &QPushButton::clicked, this, &DiagnosticsViewController::saveToFile);
}

void DiagnosticsViewController::viewWillAppear()
{
    getDiagnosticInfo();
}

void DiagnosticsViewController::getDiagnosticInfo()
{
    m_clipboardButton->setEnabled(false);
    m_saveButton->setEnabled(false);
    m_textView->hide();
    m_spinner->setIndeterminate(true);
    m_spinner->show();
    // The window may be destroyed while the work runs, so the work holds a guarded pointer instead
    // of this.
    QPointer<DiagnosticsViewController> receiver(this);
    BackgroundWork::start([receiver] {
        const SlowWork span("diagnostics");
        const QString endpoint = UploaderProviderFactory::serverStatusProvider()->currentServerUrl();
        const QString info = Diagnostics::diagnosticInformation(endpoint);
        // Widgets may be touched only on the GUI thread. The application is the context object
        // because it outlives the window, and the pointer is tested there, on the thread where the
        // window is destroyed, so it cannot vanish between test and use.
        QMetaObject::invokeMethod(qApp, [receiver, info] {
            if (receiver)
                receiver->showDiagnosticInfo(info);
        });
    });
}

void DiagnosticsViewController::showDiagnosticInfo(const QString& info)
{
    // A null string leaves the earlier text in place, while an empty one that is not null is
    // stored like any other result.
    if (!info.isNull()) {
        m_diagnosticInfo = info;
        m_textView->setPlainText(info);
    }
    m_clipboardButton->setEnabled(true);
    m_saveButton->setEnabled(true);
    m_textView->show();
    m_spinner->hide();
}

void DiagnosticsViewController::copyToClipboard()
{
    if (m_diagnosticInfo)
        QApplication::clipboard()->setText(*m_diagnosticInfo);
}

void DiagnosticsViewController::saveToFile()
{
    if (!window() || !m_diagnosticInfo)
        return;
    auto* panel = new QFileDialog(window(), tr("Save"), proposedFileName, tr("Text (*.txt)"));
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setDefaultSuffix(QStringLiteral("txt"));
    panel->selectFile(proposedFileName);
    // open() returns at once, so the panel lives on the heap and deletes itself when closed.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // With this as the context, the connection ends with the controller and a late choice calls
    // nothing.
    connect(panel, &QFileDialog::fileSelected, this, [this](const QString& path) { writeToFile(path); });
    panel->open();
}

bool DiagnosticsViewController::writeToFile(const QString& path) const
{
    if (!m_diagnosticInfo)
        return false;
    // QSaveFile writes to a temporary file and replaces the target at commit(), so a failed save
    // leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(m_diagnosticInfo->toUtf8());
    // The result of write() need not be checked apart: after a failed write commit() returns false
    // as well.
    return file.commit();
}
