/*
 * Builds one list out of the servers the host offers and those saved in the share profile, and
 * lets the user choose or remove one. Showing the view asks the provider for its list; the answer
 * is posted to the main thread, stored in the profile, merged, sorted and shown. Row numbers index
 * straight into m_destinations, so table and list must keep the same order. Choosing a server
 * updates the profile, the uploader service and the uploader's property list before the delegate
 * is told; removing one touches the service only if it is connected to that server.
 */
#include "DestinationSelectionViewController.h"

#include "ui_DestinationSelectionView.h"

#include "DestinationSelectionProtocol.h"
#include "FilePaths.h"
#include "MainThread.h"
#include "PluginBundle.h"
#include "PluginNotifier.h"
#include "Preferences.h"
#include "PropertyList.h"
#include "TavrinDestination.h"
#include "TavrinDestinationListProtocol.h"
#include "TavrinShareProfile.h"
#include "UploaderProxy.h"

#include <QFile>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <sys/stat.h>

namespace VorleskTavrin {

namespace {
// An entry that is not a map, or has no such key, yields an empty string rather than an error.
QString destinationUrl(const QVariant& destination)
{
    return destination.toMap().value(QStringLiteral("destinationUrl")).toString();
}

QUrl serverAddress(const QString& address)
{
    return QUrl(address.contains(QStringLiteral("://")) ? address : QStringLiteral("https://") + address);
}

int portOf(const QUrl& address)
{
    return address.port(address.scheme() == QLatin1String("http") ? 80 : 443);
}
} // namespace

// The profile, delegate and proxy are held as plain pointers and not deleted here, so they must
// outlive the view. Without a proxy the shared one is used.
DestinationSelectionViewController::DestinationSelectionViewController(TavrinShareProfile* shareProfile,
                                                                       DestinationSelectionProtocol* delegate,
                                                                       UploaderProxy* proxy, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::DestinationSelectionView>()), m_shareProfile(shareProfile),
      m_delegate(delegate), m_proxy(proxy ? proxy : &UploaderProxy::sharedProxy())
{
    m_ui->setupUi(this);
    m_ui->label->setText(PluginBundle::localized("Choose a Halvorn Tavrin server:"));
    connect(m_ui->selectButton, &QPushButton::clicked, this, &DestinationSelectionViewController::selectEndpoint);
    connect(m_ui->removeButton, &QPushButton::clicked, this, &DestinationSelectionViewController::removeEndpoint);
    connect(m_ui->refreshButton, &QPushButton::clicked, this, &DestinationSelectionViewController::refreshServers);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &DestinationSelectionViewController::cancel);
    connect(m_ui->tableView, &QListWidget::itemSelectionChanged, this,
            &DestinationSelectionViewController::tableViewSelectionDidChange);
    // Nothing is selected yet, so this starts the select and remove buttons disabled.
    tableViewSelectionDidChange();
}

DestinationSelectionViewController::~DestinationSelectionViewController() = default;

void DestinationSelectionViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Applied on showing and not in the constructor, because setShowCancelButton() can only be
    // called after construction.
    m_ui->cancelButton->setVisible(m_showCancelButton);
    TavrinDestinationListProtocol* provider = m_shareProfile->destinationProvider();
    if (!provider)
        return;
    m_ui->refreshButton->setEnabled(provider->canRefreshList());
    // The view may be gone before the provider answers. The pointer is tested inside the posted
    // call, on the main thread where widgets live, so the view cannot vanish between the test and
    // the use.
    QPointer<DestinationSelectionViewController> guarded(this);
    provider->getTavrinDestinations([guarded](const QVariantList& destinations) {
        MainThread::post([guarded, destinations] {
            if (guarded)
                guarded->takeHostDestinations(destinations);
        });
    });
}

void DestinationSelectionViewController::refreshServers()
{
    QPointer<DestinationSelectionViewController> guarded(this);
    if (TavrinDestinationListProtocol* provider = m_shareProfile->destinationProvider())
        provider->forceRefreshTavrinDestinations([guarded](const QVariantList& destinations) {
            MainThread::post([guarded, destinations] {
                if (guarded)
                    guarded->takeHostDestinations(destinations);
            });
        });
}

// The profile must be updated first, as createDestinationsList() reads the host's servers back
// from it.
void DestinationSelectionViewController::takeHostDestinations(const QVariantList& destinations)
{
    m_shareProfile->setDestinations(destinations);
    createDestinationsList();
}

void DestinationSelectionViewController::createDestinationsList()
{
    const auto withoutScheme = [](const QVariant& destination) {
        return destinationUrl(destination).remove(QStringLiteral("https://"));
    };
    m_destinations = m_shareProfile->destinations();
    // m_destinations grows in the loop below; this copy keeps the comparison to the host's entries
    // alone, which win over saved ones with the same address.
    const QVariantList hostDestinations = m_destinations;
    for (const QVariant& saved : m_shareProfile->tavrinServers()) {
        const bool unique = std::none_of(hostDestinations.begin(), hostDestinations.end(), [&](const QVariant& host) {
            return withoutScheme(host) == withoutScheme(saved);
        });
        if (unique)
            m_destinations.append(saved);
    }
    // Names that differ only in case count as equal, and the stable sort then leaves the host's
    // entry ahead of the saved one.
    std::stable_sort(m_destinations.begin(), m_destinations.end(), [](const QVariant& a, const QVariant& b) {
        return TavrinDestination(a.toMap()).userFriendlyName().compare(TavrinDestination(b.toMap()).userFriendlyName(),
                                                                        Qt::CaseInsensitive) < 0;
    });
    if (m_destinations.isEmpty()) {
        m_delegate->showNoServersView();
        return;
    }
    reloadTable();
    // selectEndpoint() takes its server from the current row, so the row has to be set first.
    if (m_destinations.size() == 1 && m_passthroughSingleServer) {
        m_ui->tableView->setCurrentRow(0);
        selectEndpoint();
    }
}

// Adds one row for each entry in list order; selectEndpoint() and removeEndpoint() rely on that to
// turn a row into a server.
void DestinationSelectionViewController::reloadTable()
{
    m_ui->tableView->clear();
    for (const QVariant& destination : m_destinations)
        m_ui->tableView->addItem(TavrinDestination(destination.toMap()).userFriendlyName());
    tableViewSelectionDidChange();
}

void DestinationSelectionViewController::tableViewSelectionDidChange()
{
    const bool selected = !m_ui->tableView->selectedItems().isEmpty();
    m_ui->removeButton->setEnabled(selected);
    m_ui->selectButton->setEnabled(selected);
}

void DestinationSelectionViewController::selectEndpoint()
{
    // The loop hides the two buttons as well, so they can only be shown again after it. Select
    // stays disabled, which prevents a second choice.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->hide();
    m_ui->selectButton->setEnabled(false);
    m_ui->selectButton->show();
    m_ui->cancelButton->show();
    const TavrinDestinationPtr previous = m_shareProfile->currentDestination();
    // Read before the current destination is cleared, or there would be nothing to compare the new
    // address with.
    const QString previousUrl = previous ? previous->destinationUrl : QString();
    m_shareProfile->setCurrentDestination(nullptr);
    bool changed = true;
    const int row = m_ui->tableView->currentRow();
    if (row >= 0 && row < m_destinations.size()) {
        m_shareProfile->setCurrentDestination(std::make_shared<TavrinDestination>(m_destinations.at(row).toMap()));
        changed = m_shareProfile->currentDestination()->destinationUrl != previousUrl;
    }
    const TavrinDestinationPtr current = m_shareProfile->currentDestination();
    m_proxy->changeServerUrl(current ? current->destinationUrl : QString(), false);
    if (current)
        setTeamId(current->teamId);
    if (changed)
        forgetLogin();
    // Comes last, so that the delegate finds the profile and the service already on the new
    // server.
    m_delegate->setInitialView();
}

// A null team leaves the file as it is, while an empty but non-null one is stored. The whole
// dictionary is read and written back to keep its other keys; if it cannot be read, no new file is
// made.
void DestinationSelectionViewController::setTeamId(const QString& teamId)
{
    if (teamId.isNull())
        return;
    const QString path = FilePaths::uploaderPlistPath();
    std::optional<QVariantMap> configuration = PropertyList::readDictionary(path);
    if (!configuration)
        return;
    configuration->insert(QStringLiteral("teamId"), teamId);
    // The written file is the user's own; the service and the group read it.
    if (PropertyList::write(path, *configuration))
        ::chmod(QFile::encodeName(path).constData(), 0664);
}

// The login is kept in two places, the stored login URL and the profile's authentication info, and
// both have to go together.
void DestinationSelectionViewController::forgetLogin()
{
    Preferences::removeHalvornLoginUrl();
    m_shareProfile->setAuthInfo(nullptr);
}

void DestinationSelectionViewController::removeEndpoint()
{
    const int row = m_ui->tableView->currentRow();
    if (row < 0 || row >= m_destinations.size())
        return;
    const QVariantMap removed = m_destinations.at(row).toMap();
    removeDestination(removed);
    const QString connected = m_proxy->serverConnectedTo();
    if (!connected.isEmpty() && isSameServer(removed.value(QStringLiteral("destinationUrl")).toString(), connected)) {
        // An empty address, not none: none would leave the service on the server.
        m_proxy->changeServerUrl(QStringLiteral(""), false);
        setTeamId(QStringLiteral(""));
        forgetLogin();
    }
    // List entry and row go together, so the rows below still match their servers. takeItem()
    // hands the item over to the caller, hence the delete.
    m_destinations.removeAt(row);
    delete m_ui->tableView->takeItem(row);
    tableViewSelectionDidChange();
}

// Only entries equal in all their fields are removed. A server that comes from the host alone is
// not in the saved list, so it returns the next time the list is built.
void DestinationSelectionViewController::removeDestination(const QVariantMap& destination)
{
    QVariantList servers = m_shareProfile->tavrinServers();
    servers.removeAll(destination);
    m_shareProfile->setTavrinServers(servers);
}

bool DestinationSelectionViewController::isSameServer(const QString& first, const QString& second)
{
    const QUrl a = serverAddress(first);
    const QUrl b = serverAddress(second);
    return !a.host().isEmpty() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && portOf(a) == portOf(b);
}

// Only announces the press; closing the view is left to whoever listens.
void DestinationSelectionViewController::cancel()
{
    PluginNotifier::defaultCenter().post(QStringLiteral("cancelButtonPressed"));
}

} // namespace VorleskTavrin
