#include "InitialLoadViewController.h"

#include "AppDelegate.h"
#include "ProgressIndicator.h"
#include "UploaderProviderFactory.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QThreadPool>
#include <QVBoxLayout>

namespace {

void onMainThread(std::function<void()> work)
{
    if (QCoreApplication* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
}

bool serverIsConnected()
{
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
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    m_connectingView = makeConnectingView();
    m_noConnectionView = makeNoConnectionView();
    m_noConnectionView->hide();
    layout->addWidget(m_connectingView);
    layout->addWidget(m_noConnectionView);
}

// A run still polling ends at its next check instead of keeping the program from ending.
InitialLoadViewController::~InitialLoadViewController()
{
    if (m_hasTimedOut)
        *m_hasTimedOut = true;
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
    if (m_hasTimedOut)
        *m_hasTimedOut = true;
    m_hasTimedOut = std::make_shared<std::atomic<bool>>(false);
    m_timeOut.start();
    QThreadPool::globalInstance()->start(
        [flag = m_hasTimedOut, receiver = QPointer(this)] { checkIfOnline(flag, receiver); });
}

void InitialLoadViewController::exit()
{
    window()->close();
    AppDelegate::shared().applicationShouldTerminate();
}

void InitialLoadViewController::timedOut()
{
    if (m_hasTimedOut)
        *m_hasTimedOut = true;
}

// On the pool: each status call may wait for the uploader service for up to 5 s. Answers go
// through the application object, which outlives the screen, and reach the screen only if it
// is still there.
void InitialLoadViewController::checkIfOnline(Flag hasTimedOut, QPointer<InitialLoadViewController> receiver)
{
    do {
        if (serverIsConnected()) {
            onMainThread([receiver] {
                if (receiver)
                    receiver->connectedToServer();
            });
            return;
        }
        QThread::msleep(pollIntervalMilliseconds);
    } while (!*hasTimedOut);
    onMainThread([receiver, hasTimedOut] {
        // Only the run in force may show its end.
        if (receiver && receiver->m_hasTimedOut == hasTimedOut)
            receiver->updateViewState(true);
    });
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
