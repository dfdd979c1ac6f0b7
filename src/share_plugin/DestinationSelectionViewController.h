#pragma once

#include <QVariantList>
#include <QVariantMap>
#include <QWidget>

#include <memory>

namespace Ui {
class DestinationSelectionView;
}

class UploaderProxy;

namespace VorleskTavrin {

class DestinationSelectionProtocol;
class TavrinShareProfile;

// The servers the host offers and those the user has used before: one is
// chosen, a saved one removed, the host's list refreshed. The uploader
// service is pointed at the chosen server.
class DestinationSelectionViewController : public QWidget
{
    Q_OBJECT

public:
    DestinationSelectionViewController(TavrinShareProfile* shareProfile, DestinationSelectionProtocol* delegate,
                                       UploaderProxy* proxy = nullptr, QWidget* parent = nullptr);
    ~DestinationSelectionViewController() override;

    void setShowCancelButton(bool show) { m_showCancelButton = show; }
    void setPassthroughSingleServer(bool passthrough) { m_passthroughSingleServer = passthrough; }
    const QVariantList& destinations() const { return m_destinations; }
    // Whether two server addresses name the same host and port, whatever
    // their scheme and path: two servers on one machine differ only by port.
    static bool isSameServer(const QString& first, const QString& second);
    static void setTeamId(const QString& teamId);

public slots:
    void selectEndpoint();
    void removeEndpoint();
    void refreshServers();
    void cancel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void createDestinationsList();
    void takeHostDestinations(const QVariantList& destinations);
    void reloadTable();
    void tableViewSelectionDidChange();
    void removeDestination(const QVariantMap& destination);
    void forgetLogin();

    std::unique_ptr<Ui::DestinationSelectionView> m_ui;
    TavrinShareProfile* m_shareProfile;
    DestinationSelectionProtocol* m_delegate;
    UploaderProxy* m_proxy;
    QVariantList m_destinations;
    bool m_showCancelButton = false;
    bool m_passthroughSingleServer = false;
};

} // namespace VorleskTavrin
