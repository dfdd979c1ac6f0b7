/*
 * Carries one submission from login to the link of the finished page. run gets a presenter, builds
 * the presentation, copies outside files into Importing, and hands everything to the uploader,
 * blocking until its callback reports. A failure before the service accepts gives status 1, and
 * copies made by then are removed; after acceptance they are left to the service. The link is then
 * looked for in the response file, matched by the start time noted before the upload.
 */
#include "SubmitRun.h"

#include "FileManager.h"
#include "FilePaths.h"
#include "LoginManager.h"
#include "LoginStoryboard.h"
#include "Sheet.h"
#include "ViewController.h"
#include "PropertyList.h"
#include "ServerPresentationSubmitter.h"
#include "TavrinVideoFile.h"
#include "UploaderProviderFactory.h"

#include <QDateTime>
#include <QEventLoop>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <future>

namespace {
// Lower case and without the dot, as presentationFor compares them; a file with another suffix is
// submitted as a screen recording.
const QStringList imageSuffixes = {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                   QStringLiteral("gif"), QStringLiteral("bmp"), QStringLiteral("tif"),
                                   QStringLiteral("tiff")};
// The recorder's link listener waits as long for the service's response file.
constexpr int linkAttempts = 20;
// 20 attempts with 250 ms after each give the service about 5 seconds.
constexpr unsigned long linkPollMilliseconds = 250;

// True only for files directly in the folder: for the folder /a/Importing, /a/Importing/x.mp4 is
// inside, /a/Importing/sub/x.mp4 is not.
bool isInside(const QString& file, const QString& folder)
{
    return QFileInfo(file).absolutePath() == QDir(folder).absolutePath();
}
} // namespace

SubmitRun::SubmitRun(SubmitOptions options, QString password)
    : m_options(std::move(options)), m_password(std::move(password))
{
}

// A null result means that the login failed and the reason is already written to err, so run adds
// no message. A guest is not checked with the login provider; the presenter is built from the
// given name and address.
PresenterPtr SubmitRun::login(QTextStream& out, QTextStream& err) const
{
    if (m_options.loginSheet)
        return loginThroughSheet(out, err);
    if (m_options.isGuest())
        return Presenter::create(QStringLiteral(""), m_options.guestName, m_options.guestEmail, QString());
    std::optional<TavrinError> error;
    PresenterPtr presenter =
        UploaderProviderFactory::loginProvider()->loginWithUsername(m_options.userName, m_password, false, &error);
    if (!presenter)
        err << "tavrin-submit: login failed: " << (error ? error->localizedDescription() : QString()) << Qt::endl;
    return presenter;
}

PresenterPtr SubmitRun::loginThroughSheet(QTextStream& out, QTextStream& err)
{
    LoginStoryboard::registerSegues();
    ViewController window;
    window.setWindowTitle(QStringLiteral("tavrin-submit"));
    window.resize(480, 320);
    window.show();
    ViewController* content = window.performSegue(QStringLiteral("loginSegue"));
    auto* sheet = content ? qobject_cast<Sheet*>(content->window()) : nullptr;
    if (!sheet) {
        err << "tavrin-submit: the login sheet could not be shown" << Qt::endl;
        return nullptr;
    }
    QEventLoop waiting;
    // The sheet's destruction is the one signal waited for, however it was closed. Whether
    // somebody logged in is therefore asked of LoginManager afterwards.
    QObject::connect(sheet, &QObject::destroyed, &waiting, &QEventLoop::quit);
    waiting.exec();
    const PresenterPtr presenter = LoginManager::shared().loggedInPresenter();
    if (!presenter) {
        err << "tavrin-submit: nobody logged in" << Qt::endl;
        return nullptr;
    }
    out << "logged in as \"" << presenter->fullName() << "\" <" << presenter->emailAddress() << "> user \""
        << presenter->userName() << "\"" << Qt::endl;
    return presenter;
}

TavrinPresentationPtr SubmitRun::presentationFor(const Presenter& presenter) const
{
    TavrinPresentationPtr presentation = TavrinPresentation::tavrinPresentationWithTitle(
        m_options.title, QStringLiteral(""), m_options.profileId, presenter.fullName());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Drops the milliseconds, so 12:00:05.734 becomes 12:00:05.000.
    presentation->setStartTime(now.addMSecs(-now.time().msec()));
    quint64 sequence = 0;
    for (const QString& path : m_options.files) {
        const bool image = imageSuffixes.contains(QFileInfo(path).suffix().toLower());
        // Counts before use, so the files get 1, 2, 3 in command-line order, and the same number
        // goes to the file and to its place in the presentation.
        ++sequence;
        presentation->insertFile(TavrinVideoFile::create(path, image ? TavrinFileTypeImage : TavrinFileTypeScreen, sequence),
                                 sequence);
    }
    return presentation;
}

// The service deletes what it uploads, so a file of the user's own is handed
// over as a copy in Importing; files already in the shared folders are the
// recorder's and go as they are.
bool SubmitRun::copyOutsideFilesToImporting(const TavrinPresentation& presentation, QTextStream& err)
{
    for (const TavrinFilePtr& file : presentation.filesToUpload()) {
        // Kept before copyTo, because path() is read again afterwards as the place of the copy.
        // That second path is what removeCopies deletes, so it must never be the user's original.
        const QString original = file->path();
        if (isInside(original, FilePaths::capturingDirectory()) || isInside(original, FilePaths::importingDirectory()))
            continue;
        if (!file->copyTo(FilePaths::importingDirectory())) {
            err << "tavrin-submit: cannot copy " << original << " into " << FilePaths::importingDirectory() << Qt::endl;
            return false;
        }
        m_copies.append(file->path());
    }
    return true;
}

void SubmitRun::removeCopies()
{
    // Also right after a partial failure: if the third copy fails, the list holds just the first
    // two.
    FileManager().deleteFiles(m_copies);
    m_copies.clear();
}

QString SubmitRun::presentationLink(const QString& startTime)
{
    const QString responseFile = FilePaths::controllerDirectory() + QStringLiteral("/serverResponse.plist");
    for (int attempt = 0; attempt < linkAttempts; ++attempt) {
        const auto response = PropertyList::readDictionary(responseFile);
        // A response left by another presentation has a different start time and is passed over,
        // as is a file that cannot be read yet.
        if (response && response->value(QStringLiteral("presentationStartTime")).toString() == startTime)
            return response->value(QStringLiteral("presentationUrl")).toString();
        QThread::msleep(linkPollMilliseconds);
    }
    return {};
}

int SubmitRun::run(QTextStream& out, QTextStream& err)
{
    const PresenterPtr presenter = login(out, err);
    if (!presenter)
        return 1;
    const TavrinPresentationPtr presentation = presentationFor(*presenter);
    if (!copyOutsideFilesToImporting(*presentation, err)) {
        removeCopies();
        return 1;
    }
    // Taken from the same metadata the submitter builds, so that presentationLink can compare the
    // two texts for equality.
    const QString startTime = ServerPresentationSubmitter::metadata(*presentation, *presenter)
                                  .value(QStringLiteral("presentationStartTime"))
                                  .toString();
    // The callback fills the promise and get() below waits for it, which also keeps the captured
    // reference valid. The callback must come exactly once, and must not need this thread's event
    // loop, which does not run meanwhile.
    std::promise<std::optional<TavrinError>> outcome;
    UploaderProviderFactory::presentationSubmission()->uploadPresentation(
        *presentation, *presenter, false, [&outcome](bool accepted, const std::optional<TavrinError>& error) {
            // An empty optional means accepted, so a refusal without an error gets a blank one
            // with code 0; otherwise it would pass for success.
            outcome.set_value(accepted ? std::nullopt
                                       : std::optional<TavrinError>(error.value_or(TavrinError(QString(), 0, {}))));
        });
    if (const std::optional<TavrinError> error = outcome.get_future().get()) {
        removeCopies();
        err << "tavrin-submit: the uploader refused the presentation (" << error->code()
            << "): " << error->localizedDescription() << Qt::endl;
        return 1;
    }
    out << "submitted \"" << m_options.title << "\" with " << m_options.files.size() << " file(s)" << Qt::endl;
    // The presentation is already accepted here, so a link that does not turn up in time is left
    // out and the status stays 0.
    if (const QString link = presentationLink(startTime); !link.isEmpty())
        out << "presentation: " << link << Qt::endl;
    return 0;
}
