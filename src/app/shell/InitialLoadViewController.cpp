#include "InitialLoadViewController.h"

#include "AppDelegate.h"
#include "ProgressIndicator.h"
#include "SlowWork.h"
#include "UploaderProviderFactory.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace {

void onMainThread(std::function<void()> work)
{
    if (QCoreApplication* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
}

bool serverIsConnected()
{
    SlowWork span("uploader service connection check");
    const std::unique_ptr<ServerStatusProviderProtocol> provider = UploaderProviderFactory::serverStatusProvider();
    return provider && provider->isConnected();
}

} // namespace

InitialLoadViewController::InitialLoadViewController(QWidget* parent)
    : ViewController(parent)
{
    setObjectName(QStringLiteral("initialLoad"));
    // Told apart from the main window, whose title may name who is logged in.
    setWindowTitle(tr("Halvorn Tavrin Recorder - Connecting"));
    m_timeOut.setSingleShot(true);
    m_timeOut.setInterval(timeOutMilliseconds);
    connect(&m_timeOut, &QTimer::timeout, this, &InitialLoadViewController::timedOut);
    m_nextCheck.setSingleShot(true);
    m_nextCheck.setInterval(pollIntervalMilliseconds);
    connect(&m_nextCheck, &QTimer::timeout, this, &InitialLoadViewController::checkIfOnline);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    m_connectingView = makeConnectingView();
    m_noConnectionView = makeNoConnectionView();
    m_noConnectionView->hide();
    layout->addWidget(m_connectingView);
    layout->addWidget(m_noConnectionView);
}

void InitialLoadViewController::viewDidAppear()
{
    ViewController::viewDidAppear();
    m_connectingIndicator->show();
    tryToConnect();
}

void InitialLoadViewController::tryToConnect()
{
    updateViewState(false);
    m_timeOut.start();
    m_nextCheck.stop();
    if (!m_checking)
        checkIfOnline();
}

void InitialLoadViewController::exit()
{
    window()->close();
    AppDelegate::shared().applicationShouldTerminate();
}

// A call still under way has the last word: its answer shows the end.
void InitialLoadViewController::timedOut()
{
    m_nextCheck.stop();
    if (!m_checking)
        updateViewState(true);
}

// Each status call may wait for the uploader service for up to 5 s, so it runs on a thread of
// its own, never on the global pool, whose threads Qt's painting waits for; the screen asks
// again by its timer. The answer goes through the application object, which outlives the
// screen, and reaches the screen only if it is still there. A call still under way when the
// program quits is waited for, so it never meets the service's proxy being destroyed.
void InitialLoadViewController::checkIfOnline()
{
    m_checking = true;
    QThread* check = QThread::create([receiver = QPointer(this)] {
        const bool connected = serverIsConnected();
        onMainThread([receiver, connected] {
            if (receiver)
                receiver->checkAnswered(connected);
        });
    });
    connect(check, &QThread::finished, check, &QObject::deleteLater);
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, check, [check] { check->wait(); });
    check->start();
}

void InitialLoadViewController::checkAnswered(bool connected)
{
    m_checking = false;
    if (connected)
        connectedToServer();
    else if (m_timeOut.isActive())
        m_nextCheck.start();
    else
        updateViewState(true);
}

void InitialLoadViewController::connectedToServer()
{
    m_timeOut.stop();
    if (m_completion)
        m_completion();
    window()->close();
}

void InitialLoadViewController::updateViewState(bool isOffline)
{
    m_noConnectionView->setHidden(!isOffline);
    m_connectingView->setHidden(isOffline);
    QMetaObject::invokeMethod(this, [this, isOffline] { updateConnectingIndicator(isOffline); }, Qt::QueuedConnection);
}

void InitialLoadViewController::updateConnectingIndicator(bool isOffline)
{
    m_connectingIndicator->setIndeterminate(!isOffline);
    m_connectingIndicator->setHidden(isOffline);
}

QWidget* InitialLoadViewController::makeConnectingView()
{
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("connectingView"));
    auto* layout = new QVBoxLayout(view);
    layout->addWidget(new QLabel(tr("Connecting to the server…"), view), 0, Qt::AlignHCenter);
    m_connectingIndicator = new ProgressIndicator(view);
    m_connectingIndicator->setObjectName(QStringLiteral("connectingIndicator"));
    layout->addWidget(m_connectingIndicator);
    return view;
}

QWidget* InitialLoadViewController::makeNoConnectionView()
{
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("noConnectionView"));
    auto* layout = new QVBoxLayout(view);
    auto* message = new QLabel(tr("The recorder cannot reach the server. Check the network connection and try again."),
                               view);
    message->setWordWrap(true);
    layout->addWidget(message);
    auto* buttons = new QHBoxLayout;
    auto* quit = new QPushButton(tr("Quit"), view);
    quit->setObjectName(QStringLiteral("exitButton"));
    auto* tryAgain = new QPushButton(tr("Try Again"), view);
    tryAgain->setObjectName(QStringLiteral("tryAgainButton"));
    tryAgain->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(quit);
    buttons->addWidget(tryAgain);
    layout->addLayout(buttons);
    connect(quit, &QPushButton::clicked, this, &InitialLoadViewController::exit);
    connect(tryAgain, &QPushButton::clicked, this, &InitialLoadViewController::tryToConnect);
    return view;
}
