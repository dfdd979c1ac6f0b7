#include "PostRecorderViewController.h"

#include "AppDelegate.h"
#include "ModelHelper.h"
#include "NotificationCenter.h"
#include "TavrinAlertFactory.h"
#include "TavrinFile.h"
#include "WindowManager.h"

#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

PostRecorderViewController::PostRecorderViewController(QWidget* parent)
    : ToolbarViewController(parent)
    , m_title(new QLabel(this))
    , m_files(new QListWidget(this))
{
    setObjectName(QStringLiteral("postRecorder"));
    m_title->setObjectName(QStringLiteral("titleLabel"));
    m_files->setObjectName(QStringLiteral("filesList"));
    m_files->setAccessibleName(tr("Files"));
    auto* discardButton = new QPushButton(tr("Discard"), this);
    discardButton->setObjectName(QStringLiteral("discardButton"));
    discardButton->setAccessibleName(tr("Discard"));
    discardButton->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addWidget(m_files);
    layout->addWidget(discardButton);
    connect(discardButton, &QPushButton::clicked, this, &PostRecorderViewController::discard);
    connect(&NotificationCenter::defaultCenter(), &NotificationCenter::notification, this,
            [this](const QString& name) {
                if (name == shouldTerminateNotification)
                    applicationShouldTerminate();
            });
}

void PostRecorderViewController::setTavrinPresentation(const TavrinPresentationPtr& presentation)
{
    m_presentation = presentation;
}

void PostRecorderViewController::viewWillAppear()
{
    m_files->clear();
    if (!m_presentation)
        return;
    m_title->setText(m_presentation->title());
    for (const TavrinFilePtr& file : m_presentation->files())
        m_files->addItem(QFileInfo(file->path()).fileName());
}

void PostRecorderViewController::discard()
{
    if (m_presentation) {
        m_presentation->deleteAllFilesFromDiskIncludingRecordingSession(true);
        if (!m_presentation->isTest())
            ModelHelper::sharedHelper().setTavrinPresentation(TavrinPresentation::create());
    }
    WindowManager::sharedManager().showPreRecorder();
}

void PostRecorderViewController::applicationShouldTerminate()
{
    if (!window()->isVisible())
        return;
    const auto alert = TavrinAlertFactory::quitPostRecorderAlert();
    if (alert->runModal() == TavrinAlert::kFirstButtonReturn) {
        AppDelegate::shared().replyToApplicationShouldTerminate(false);
        window()->show();
        return;
    }
    if (m_presentation)
        m_presentation->deleteAllFilesFromDisk();
    AppDelegate::shared().replyToApplicationShouldTerminate(true);
}
