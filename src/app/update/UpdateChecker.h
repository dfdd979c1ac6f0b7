#pragma once

#include "ClientUpdateProviderProtocol.h"
#include "NotificationCenter.h"

#include <QObject>
#include <QPointer>
#include <QString>

class UpdateCheckerDelegate;

// Asks the uploader service whether the server offers a newer recorder and
// tells its delegate on the main thread.
class UpdateChecker : public QObject
{
    Q_OBJECT

public:
    static UpdateChecker& shared();

    // Held weakly: the delegate is a QObject, and one destroyed is not told.
    void setDelegate(UpdateCheckerDelegate* delegate);
    // Tells the delegate whatever the answer is.
    void checkForUpdates();
    // Tells the delegate only of a newer version the user has not skipped.
    void checkForUpdatesOnStartup();

private:
    void ask(void (UpdateChecker::*answered)(ClientUpdateStatus));
    void manualCheckCompleted(ClientUpdateStatus status);
    void startupCheckCompleted(ClientUpdateStatus status);
    void tellDelegate(ClientUpdateStatus status);

    UpdateCheckerDelegate* m_delegate = nullptr;
    QPointer<QObject> m_delegateObject;
};
