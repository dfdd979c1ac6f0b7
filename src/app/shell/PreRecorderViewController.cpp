#include "PreRecorderViewController.h"

#include "AppDelegate.h"
#include "DisplayList.h"
#include "ModelHelper.h"
#include "NotificationCenter.h"
#include "RevulyticsHelper.h"
#include "ScreenDisplay.h"
#include "WindowManager.h"
#include "X11Displays.h"

#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

std::optional<quint32> primaryDisplay()
{
    const auto monitors = QVXCapture::X11Displays::monitors({});
    if (monitors.empty())
        return std::nullopt;
    const auto primary = std::find_if(monitors.begin(), monitors.end(), [](const auto& monitor) { return monitor.primary; });
    const auto& chosen = primary == monitors.end() ? monitors.front() : *primary;
    return ScreenDisplay::displayIDForName(QString::fromStdString(chosen.name));
}

QPushButton* button(const QString& title, const QString& name, QWidget* parent)
{
    auto* made = new QPushButton(title, parent);
    made->setObjectName(name);
    made->setAccessibleName(title);
    return made;
}

} // namespace

PreRecorderViewController::PreRecorderViewController(QWidget* parent)
    : ToolbarViewController(parent)
{
    setObjectName(QStringLiteral("preRecorder"));
    auto* layout = new QVBoxLayout(this);
    auto* recordButton = button(tr("Record"), QStringLiteral("recordButton"), this);
    auto* testButton = button(tr("Test"), QStringLiteral("testButton"), this);
    layout->addWidget(recordButton);
    layout->addWidget(testButton);
    recordButton->setDefault(true);
    connect(recordButton, &QPushButton::clicked, this, [this] { record(false); });
    connect(testButton, &QPushButton::clicked, this, [this] { record(true); });
    connect(&NotificationCenter::defaultCenter(), &NotificationCenter::notification, this,
            [this](const QString& name) {
                if (name == shouldTerminateNotification)
                    applicationShouldTerminate();
            });
    // The pre-recorder opens again after every recording; the kit starts once.
    static const bool analyticsStarted = (RevulyticsHelper::shared().setup(), true);
    Q_UNUSED(analyticsStarted);
}

std::optional<quint32> PreRecorderViewController::recordingDisplay()
{
    const std::optional<quint32> chosen = ModelHelper::sharedHelper().recordingSettings()->screen();
    if (chosen && DisplayList::frameForRecording(*chosen))
        return chosen;
    return primaryDisplay();
}

void PreRecorderViewController::record(bool test)
{
    ModelHelper::sharedHelper().recordingSettings()->setScreen(recordingDisplay());
    const TavrinPresentationPtr presentation = ModelHelper::sharedHelper().tavrinPresentation();
    presentation->setIsTest(test);
    WindowManager::sharedManager().showPersistentRecorder(presentation);
}

void PreRecorderViewController::applicationShouldTerminate()
{
    if (window()->isVisible())
        AppDelegate::shared().replyToApplicationShouldTerminate(true);
}
