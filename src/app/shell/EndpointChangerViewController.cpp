/*
 * Lets the user enter another server address and, when it differs from the configured one, drops
 * the queued recordings and changes the address in the background. The constructor fills the field
 * from the uploader's property list and hides the warning when the queue folder holds nothing.
 * update() compares the field with the address read afresh from that list, then either closes,
 * refuses an empty entry or hands the change to changeServer. The window closes without waiting
 * for the change; the completion reports its end.
 */
#include "EndpointChangerViewController.h"

#include "BackgroundWork.h"
#include "FilePaths.h"
#include "PropertyList.h"
#include "SlowWork.h"
#include "ServerStatusProviderProtocol.h"
#include "UploaderProviderFactory.h"
#include "UploaderProxy.h"

#include <QCoreApplication>
#include <QDir>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

EndpointChangerViewController::EndpointChangerViewController(QWidget* parent)
    : ViewController(parent)
    , m_endpointTextField(new QLineEdit(this))
    , m_warning(new QLabel(tr("Recordings are waiting to be uploaded. Changing the server removes them; they will not "
                              "be uploaded."),
                           this))
    , m_refusal(new QLabel(tr("Enter the address of the server."), this))
{
    setObjectName(QStringLiteral("endpointChanger"));
    m_endpointTextField->setObjectName(QStringLiteral("endpointTextField"));
    m_endpointTextField->setAccessibleName(tr("Server address"));
    m_endpointTextField->setMinimumWidth(360);
    m_warning->setObjectName(QStringLiteral("warningMessage"));
    m_warning->setWordWrap(true);
    m_refusal->setObjectName(QStringLiteral("refusalMessage"));
    m_refusal->hide();
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* updateButton = buttons->addButton(tr("Update"), QDialogButtonBox::AcceptRole);
    updateButton->setObjectName(QStringLiteral("updateButton"));
    QPushButton* cancelButton = buttons->addButton(QDialogButtonBox::Cancel);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_warning);
    layout->addWidget(new QLabel(tr("Server address:"), this));
    layout->addWidget(m_endpointTextField);
    layout->addWidget(m_refusal);
    layout->addWidget(buttons);
    connect(updateButton, &QPushButton::clicked, this, &EndpointChangerViewController::update);
    connect(cancelButton, &QPushButton::clicked, this, &EndpointChangerViewController::close);
    if (!recordingsExist())
        hideWarningMessage();
    if (const auto server = currentDefaultServer())
        m_endpointTextField->setText(*server);
}

bool EndpointChangerViewController::recordingsExist()
{
    const QDir queued(FilePaths::queuedDirectory());
    // A folder listing of another system's Finder, never a recording.
    QFile::remove(queued.filePath(QStringLiteral(".DS_Store")));
    // Hidden and system entries count too, so the warning also shows for a queue that an ordinary
    // listing would show as empty.
    return queued.exists() && !queued.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

void EndpointChangerViewController::hideWarningMessage()
{
    m_warning->hide();
}

std::optional<QString> EndpointChangerViewController::currentDefaultServer()
{
    const auto configuration = PropertyList::readDictionary(FilePaths::uploaderPlistPath());
    const QVariant server = configuration ? configuration->value(QStringLiteral("defaultServer")) : QVariant();
    // A missing file or a missing key leaves an invalid variant, whose type is not a string, so
    // both end here together with a value of another type.
    if (server.typeId() != QMetaType::QString)
        return std::nullopt;
    return server.toString();
}

void EndpointChangerViewController::update()
{
    // Read again rather than kept from the constructor, as the list may have changed while the
    // window was open.
    const auto current = currentDefaultServer();
    if (!current)
        return;
    const QString serverUrl = m_endpointTextField->text();
    // This comes before the change because changing deletes the queue: pressing Update on an
    // untouched address must not cost any recordings.
    if (serverUrl == *current) {
        close();
        return;
    }
    // An empty address would leave the service without any server while the
    // queue is already gone.
    if (serverUrl.isEmpty()) {
        m_refusal->show();
        return;
    }
    // The address and the completion are copied into the background work, so the window may close
    // right after.
    changeServer(serverUrl, endpointChangedCompletion);
    close();
}

void EndpointChangerViewController::changeServer(const QString& serverUrl, const std::function<void()>& completion)
{
    // The service's answers wait on its server; the completion follows the change, on the GUI thread.
    BackgroundWork::start([serverUrl, completion] {
        {
            // The inner block ends the span before the completion is posted, so it covers the
            // three service calls alone.
            const SlowWork span("server address change");
            // The queue is cancelled and deleted before the address changes, so that recordings
            // meant for the old server are not left waiting for the new one.
            UploaderProxy::sharedProxy().cancelAllQueuedPresentations();
            UploaderProxy::sharedProxy().deleteAllPresentations();
            UploaderProviderFactory::serverStatusProvider()->changeServerUrl(serverUrl, false);
        }
        // The completion may be empty, as nobody has to set it; calling an empty std::function
        // would throw.
        if (completion)
            QMetaObject::invokeMethod(QCoreApplication::instance(), completion);
    });
}

void EndpointChangerViewController::close()
{
    dismiss();
}
