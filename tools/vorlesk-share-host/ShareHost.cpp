/*
 * Loads the plug-in and drives it through one command, returning an exit code: 0 for success, 1
 * when the command cannot be carried out, 2 for a missing stored profile, 3 for a share that
 * failed or was cancelled. The commands with windows start from the stored or default profile and
 * write it back; share needs a stored one. Shares end in runShare, which waits in a local event
 * loop until the progress delegate reports an end.
 */
#include "ShareHost.h"

#include "DocumentCommand.h"
#include "HostCaptureInfo.h"
#include "HostProgressDelegate.h"
#include "PropertyList.h"
#include "QVXSharingPluginProtocol.h"
#include "QVXSharingProfileProtocol.h"
#include "QVXSharingProfileViewControllerProtocol.h"
#include "QVXSharingShareHandlerProtocol.h"

#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMainWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdio>

ShareHost::ShareHost(const QString& pluginPath, TavrinDestinationListProtocol* destinations)
    : m_loader(pluginPath), m_destinations(destinations)
{
}

QString ShareHost::profilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/vorlesk-share-host/profile.plist");
}

QVXSharingPluginProtocol* ShareHost::load()
{
    // instance() loads the library if needed; the cast also gives null when its root object does
    // not implement the plug-in interface.
    QVXSharingPluginProtocol* plugin = qobject_cast<QVXSharingPluginProtocol*>(m_loader.instance());
    if (!plugin) {
        std::fprintf(stderr, "cannot load the plug-in %s: %s\n", qPrintable(m_loader.fileName()),
                     qPrintable(m_loader.errorString()));
        return nullptr;
    }
    // Set before the plug-in reaches any command. It gets the address of a member, so this object
    // must outlive its use of the host classes.
    plugin->setHostClasses(&m_hostClasses);
    return plugin;
}

int ShareHost::info()
{
    QVXSharingPluginProtocol* plugin = load();
    if (!plugin)
        return 1;
    std::printf("name: %s\n", qPrintable(plugin->pluginName()));
    std::printf("description: %s\n", qPrintable(plugin->humanReadableDescription()));
    std::printf("types: %s\n", qPrintable(plugin->setOfSupportedUTITypes().join(u' ')));
    std::printf("share editor before upload: %d\n", plugin->shouldShowShareEditorBeforeUpload() ? 1 : 0);
    // The loader's metadata wraps the plug-in's own JSON under "MetaData", beside entries Qt adds;
    // just the inner object is printed.
    const QJsonObject metaData = m_loader.metaData().value(QStringLiteral("MetaData")).toObject();
    std::printf("information: %s\n", QJsonDocument(metaData).toJson(QJsonDocument::Compact).constData());
    return 0;
}

std::unique_ptr<QVXSharingProfileProtocol> ShareHost::storedOrDefaultProfile(QVXSharingPluginProtocol& plugin) const
{
    const std::optional<QVariantMap> stored = PropertyList::readDictionary(profilePath());
    std::unique_ptr<QVXSharingProfileProtocol> profile =
        stored ? plugin.profileWithDictionary(*stored) : plugin.defaultProfile();
    // Without a host configuration there is no provider to set. The pointer is borrowed: the
    // caller of the constructor keeps ownership.
    if (profile && m_destinations)
        profile->setDestinationProvider(m_destinations);
    return profile;
}

void ShareHost::storeProfile(QVXSharingProfileProtocol& profile)
{
    // The folder may not exist on a first run.
    QDir().mkpath(QFileInfo(profilePath()).path());
    // A failed write is reported but leaves the command's exit code unchanged.
    if (!PropertyList::write(profilePath(), profile.serializeToDictionary()))
        std::fprintf(stderr, "cannot store the share profile at %s\n", qPrintable(profilePath()));
}

int ShareHost::settings()
{
    QVXSharingPluginProtocol* plugin = load();
    if (!plugin)
        return 1;
    const std::unique_ptr<QVXSharingProfileProtocol> profile = storedOrDefaultProfile(*plugin);
    const std::unique_ptr<QVXSharingProfileViewControllerProtocol> controller = plugin->newProfileViewController(profile.get());
    if (!controller) {
        std::fprintf(stderr, "the plug-in has no settings view\n");
        return 1;
    }
    QDialog window;
    window.setObjectName(QStringLiteral("sharingSettings"));
    window.setWindowTitle(QStringLiteral("Sharing Settings"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(controller->prefsView());
    window.exec();
    // The plug-in's view is the plug-in's to delete.
    layout->removeWidget(controller->prefsView());
    // Taking the view out of the layout does not change its parent. Without this, the dialog would
    // delete the view as its child when it goes out of scope.
    controller->prefsView()->setParent(nullptr);
    // Stored however the dialog was closed; its result is not looked at.
    storeProfile(*profile);
    return 0;
}

int ShareHost::shareWithEditor(const QString& file, const QString& title)
{
    QVXSharingPluginProtocol* plugin = load();
    if (!plugin)
        return 1;
    const std::unique_ptr<QVXSharingProfileProtocol> profile = storedOrDefaultProfile(*plugin);
    const int result = runShare(*plugin, *profile, file, title, true);
    // Stored whatever the result, so changes made to the profile survive a cancelled or failed
    // share too.
    storeProfile(*profile);
    return result;
}

int ShareHost::shareAsVideoEditor(const QString& file, const QString& title)
{
    QVXSharingPluginProtocol* plugin = load();
    if (!plugin)
        return 1;
    const std::unique_ptr<QVXSharingProfileProtocol> profile = storedOrDefaultProfile(*plugin);
    QMainWindow window;
    window.setObjectName(QStringLiteral("videoEditor"));
    window.setWindowTitle(QStringLiteral("Video editor"));
    window.resize(800, 600);
    window.show();
    QEventLoop loop;
    // The outer optional tells whether the sheet has ended, the inner one whether it was
    // submitted. A cancel therefore fills the outer with an empty inner value, which differs from
    // no answer yet.
    std::optional<std::optional<HostCompletionDelegate::Submission>> answer;
    HostCompletionDelegate completion([&](const std::optional<HostCompletionDelegate::Submission>& submission) {
        answer = submission;
        loop.quit();
    });
    const std::unique_ptr<QVXSharingShareHandlerProtocol> handler = plugin->newShareHandler();
    handler->authenticateWithCompletionDelegate(&completion, profile.get(), title, QString(), &window);
    // The handler may answer before the call returns. quit() has no effect on a loop that is not
    // running, so entering it then would wait for an end that has already passed.
    if (!answer)
        loop.exec();
    storeProfile(*profile);
    // A loop that stopped without an answer is treated like a cancel.
    if (!answer || !*answer)
        return 3;
    // The folder is deleted with this object, so it has to stay in scope until runShare has
    // returned.
    const QTemporaryDir rendering;
    const QString document = rendering.filePath(QStringLiteral("rendered.vtshare"));
    if (!writeRenderedDocument(file, **answer, rendering.path(), document))
        return 1;
    // Shares under the title submitted in the sheet, which may differ from the one passed in.
    return runShare(*plugin, *profile, document, (*answer)->title, false);
}

// The host renders nothing: a copy of the file stands for the rendered
// movie, written beside the document with the side file, as a video editor
// writes them.
bool ShareHost::writeRenderedDocument(const QString& file, const HostCompletionDelegate::Submission& submission,
                                      const QString& folder, const QString& document)
{
    // Keeps just the last suffix: "clip.mp4" becomes "rendered.mp4".
    const QString movie = folder + QStringLiteral("/rendered.") + QFileInfo(file).suffix();
    const QString xmp = folder + QStringLiteral("/rendered.xmp");
    QFile side(xmp);
    // QFile::copy refuses to overwrite, so the folder must not already hold a movie of that name.
    // The side file is not created if the copy fails.
    if (!QFile::copy(file, movie) || !side.open(QIODevice::WriteOnly) ||
        side.write("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>") <= 0)
        return false;
    // Closing flushes the buffered text to disk before DocumentCommand is given the path.
    side.close();
    QStringList arguments{QStringLiteral("--media"), movie, QStringLiteral("--xmp"), xmp, QStringLiteral("--title"),
                          submission.title};
    // An empty description leaves the option out altogether.
    if (!submission.description.isEmpty())
        arguments << QStringLiteral("--description") << submission.description;
    // The output path goes last, after the options.
    return DocumentCommand::run(arguments << document) == 0;
}

int ShareHost::runShare(QVXSharingPluginProtocol& plugin, QVXSharingProfileProtocol& profile, const QString& file,
                        const QString& title, bool withEditor)
{
    QEventLoop loop;
    HostProgressDelegate::Outcome outcome = HostProgressDelegate::Outcome::Running;
    HostProgressDelegate delegate([&](HostProgressDelegate::Outcome ended) {
        outcome = ended;
        loop.quit();
    });
    // A relative path is resolved against the current directory, since the plug-in is given a file
    // URL.
    HostCaptureInfo captureInfo(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()), title);
    // Declared after the delegate and the capture info, so it is destroyed before the objects
    // whose pointers it receives.
    const std::unique_ptr<QVXSharingShareHandlerProtocol> handler = plugin.newShareHandler();
    if (withEditor)
        handler->shareCapture(&captureInfo, &delegate, &profile);
    else
        handler->shareCaptureWithoutUI(&captureInfo, &delegate, &profile);
    // As with the sheet, the share may have ended inside the call, and the loop must then be
    // skipped.
    if (outcome == HostProgressDelegate::Outcome::Running)
        loop.exec();
    // Failure and cancellation share code 3; the printed lines tell them apart.
    return outcome == HostProgressDelegate::Outcome::Succeeded ? 0 : 3;
}

int ShareHost::share(const QString& file, const QString& title)
{
    QVXSharingPluginProtocol* plugin = load();
    if (!plugin)
        return 1;
    // No default profile is used here, since no window is opened in which the user could complete
    // it.
    const std::optional<QVariantMap> stored = PropertyList::readDictionary(profilePath());
    if (!stored) {
        std::fprintf(stderr, "no share profile at %s\n", qPrintable(profilePath()));
        return 2;
    }
    // The plug-in checks the profile's remembered login, and says why when
    // the share cannot go ahead.
    const std::unique_ptr<QVXSharingProfileProtocol> profile = plugin->profileWithDictionary(*stored);
    // The profile is not written back after this kind of share.
    return runShare(*plugin, *profile, file, title, false);
}
