// Hand-offs to the real uploader service, and to a scripted one for the
// answers the real one never gives.
#include "PresentationError.h"
#include "ScriptedUploaderService.h"
#include "ShareFixture.h"
#include "UploaderError.h"
#include "UploaderPresentationProvider.h"
#include "UploaderProxy.h"

#include <gtest/gtest.h>

#include <future>

using namespace VorleskTavrin;

namespace {
// Carries the completion's two arguments from the background thread back to the test.
struct HandOff {
    bool accepted = false;
    std::optional<TavrinError> error;
};

// Supplies what the hand-off tests share: fresh copies to give away, a login, a blocking call
// around the asynchronous upload, and a check for leftovers. The files live under m_scratch.
class UploaderPresentationProviderTest : public ::testing::Test
{
protected:
    // The user's own copies of a movie and its side file.
    TavrinPresentationPtr copies()
    {
        // The movie is added first and the XMP file second; tests below rely on that order through
        // at(0), at(1) and last().
        auto presentation = std::make_shared<TavrinPresentation>();
        const QString movie = m_scratch.filePath(QStringLiteral("copies/talk-copy.mp4"));
        EXPECT_TRUE(ScratchFolder::makeMovie(movie, 160, 120, 1));
        presentation->addScreenRecordingFile(QUrl::fromLocalFile(movie), 1000, 160, 120);
        presentation->setXMPFileWithPath(QUrl::fromLocalFile(m_scratch.write(QStringLiteral("copies/meta-copy.xmp"), "<x/>")));
        presentation->setTitle(QStringLiteral("Talk"));
        presentation->setStartTime(QDateTime::currentDateTimeUtc());
        // Equals the recording's duration of 1000, so the trim range reaches to the end.
        presentation->setEndTrimTime(1000);
        return presentation;
    }

    // The code is the part that matters to the provider: an empty one is refused before the
    // service is asked anything.
    static TavrinAuthenticationInfoPtr login(const QString& code)
    {
        auto info = std::make_shared<TavrinAuthenticationInfo>();
        info->setAuthCode(code);
        info->setUserName(QStringLiteral("Ada"));
        return info;
    }

    static HandOff handOff(UploaderProxy& proxy, const TavrinPresentationPtr& presentation,
                           const TavrinAuthenticationInfoPtr& authInfo)
    {
        // Captured by reference below, which works because get() keeps this frame alive until the
        // completion has set the value. A completion that never ran would hang the test here, and
        // a second run would throw from set_value.
        std::promise<HandOff> done;
        auto profile = std::make_shared<TavrinProfile>();
        profile->profileId = QStringLiteral("201");
        UploaderPresentationProvider(proxy).uploadPresentation(
            presentation, profile, authInfo,
            [&done](bool accepted, const std::optional<TavrinError>& error) { done.set_value({accepted, error}); });
        return done.get_future().get();
    }

    // Reads the paths as they stand now, so it looks in Capturing for files that were moved and in
    // the scratch folder for those that were not.
    static bool anyExists(const TavrinPresentation& presentation)
    {
        for (const TavrinFilePtr& file : presentation.allFiles())
            if (QFileInfo::exists(file->path().toLocalFile()))
                return true;
        return false;
    }

    ScratchFolder m_scratch;
};
} // namespace

TEST_F(UploaderPresentationProviderTest, FilesMoveToReservedNamesInCapturing)
{
    // The directory has to be made by the test, since moving only reserves names inside it and
    // never creates it.
    QDir().mkpath(FilePaths::capturingDirectory());
    const TavrinPresentationPtr presentation = copies();
    ASSERT_TRUE(UploaderPresentationProvider::moveFilesForPresentation(*presentation));
    const QList<TavrinFilePtr> files = presentation->allFiles();
    const QString movie = files.at(0)->path().toLocalFile();
    const QString xmp = files.at(1)->path().toLocalFile();
    EXPECT_EQ(QFileInfo(movie).path(), FilePaths::capturingDirectory());
    EXPECT_TRUE(QFileInfo(movie).fileName().startsWith(QStringLiteral("temp_")));
    EXPECT_EQ(QFileInfo(movie).suffix(), QStringLiteral("mp4"));
    EXPECT_EQ(QFileInfo(xmp).suffix(), QStringLiteral("xmp"));
    // The reservation starts as an empty file, so a size above 0 shows that the movie's contents
    // arrived.
    EXPECT_GT(QFileInfo(movie).size(), 0);
    // The source must be gone: files are moved, not duplicated.
    EXPECT_FALSE(QFileInfo::exists(m_scratch.filePath(QStringLiteral("copies/talk-copy.mp4"))));
}

TEST_F(UploaderPresentationProviderTest, RefusalsLeaveNoCopiesAnywhere)
{
    ShareFixture fixture;
    // Talks to the service at the regular socket path, with the fixture setting the version it
    // reports.
    UploaderProxy proxy(FilePaths::uploaderSocketPath());
    const struct {
        const char* name;
        QString version;
        QString authCode;
        std::optional<TavrinError> error;
    } cases[] = {
        {"no authorisation code", QStringLiteral("A"), QString(), PresentationError::uploadAuthInfoMissingError()},
        {"service older than the plug-in", QStringLiteral("9"), QStringLiteral("c"), UploaderError::desktopRecorderOutOfDateError()},
    };
    for (const auto& c : cases) {
        ShareFixture::setFlexibleAPIVersion(c.version);
        // New copies for each row, because a refused hand-off deletes the ones it was given.
        const TavrinPresentationPtr presentation = copies();
        const HandOff outcome = handOff(proxy, presentation, login(c.authCode));
        EXPECT_FALSE(outcome.accepted) << c.name;
        EXPECT_EQ(outcome.error, c.error) << c.name << (outcome.error ? qPrintable(outcome.error->localizedDescription()) : "");
        EXPECT_FALSE(anyExists(*presentation)) << c.name;
        // The copies might be gone from the scratch folder yet left in Capturing, so that is
        // checked separately.
        EXPECT_TRUE(ShareFixture::filesIn(FilePaths::capturingDirectory()).isEmpty()) << c.name;
    }
}

TEST_F(UploaderPresentationProviderTest, AServiceThatCannotBeReachedIsUnavailable)
{
    QDir().mkpath(FilePaths::capturingDirectory());
    // With no listener the version check fails too, but not as out of date, so the hand-off goes
    // on: the files are moved, the upload call fails, and the cleanup has to empty Capturing
    // again.
    UploaderProxy proxy(m_scratch.filePath(QStringLiteral("nobody-listens.sock")));
    const TavrinPresentationPtr presentation = copies();
    const HandOff outcome = handOff(proxy, presentation, login(QStringLiteral("c")));
    EXPECT_FALSE(outcome.accepted);
    // On a mismatch the message shows the code that came back, or -1 when there was no error at
    // all.
    EXPECT_EQ(outcome.error, UploaderError::uploaderUnavailableError())
        << (outcome.error ? outcome.error->code() : -1);
    EXPECT_FALSE(anyExists(*presentation));
    EXPECT_TRUE(ShareFixture::filesIn(FilePaths::capturingDirectory()).isEmpty());
}

TEST_F(UploaderPresentationProviderTest, WithoutCapturingTheUploaderIsUnavailable)
{
    // Capturing is deliberately not made in this test. The scripted version reply lets the version
    // check pass, so the missing directory is what stops the hand-off.
    ScriptedUploaderService service;
    service.setReply(QStringLiteral("flexibleAPIVersion"), {QStringLiteral("A")});
    service.start();
    UploaderProxy proxy(service.socketPath());
    const TavrinPresentationPtr presentation = copies();
    const HandOff outcome = handOff(proxy, presentation, login(QStringLiteral("c")));
    EXPECT_FALSE(outcome.accepted);
    EXPECT_EQ(outcome.error, UploaderError::uploaderUnavailableError());
    EXPECT_FALSE(QFileInfo::exists(FilePaths::capturingDirectory())) << "Capturing is the installation's to make";
    EXPECT_FALSE(anyExists(*presentation));
    // The refusal has to come before the upload call, so the service must not have seen that
    // operation.
    EXPECT_FALSE(service.operations().contains(QStringLiteral("newTavrinUploadFiles")));
}

TEST_F(UploaderPresentationProviderTest, ServiceErrorsAreConverted)
{
    QDir().mkpath(FilePaths::capturingDirectory());
    const struct {
        qint64 code;
        TavrinError expected;
    } cases[] = {
        {2, PresentationError::uploadAuthInfoMissingError()},
        {3, PresentationError::uploadFilesNotCopiedError()},
        {14, UploaderError::uploaderExceptionReachedError()},
    };
    // Service, proxy and copies are all new in each round, since the failed upload before it
    // deleted its files.
    for (const auto& c : cases) {
        ScriptedUploaderService service;
        service.setReply(QStringLiteral("flexibleAPIVersion"), {QStringLiteral("A")});
        // The scripted reply is the accepted flag followed by the error as a map. The domain "d"
        // matches nothing of the plug-in's, so the outcome depends on the code: 3 comes back as
        // uploadFilesNotCopiedError.
        service.setReply(QStringLiteral("newTavrinUploadFiles"),
                         {false, QVariantMap{{QStringLiteral("domain"), QStringLiteral("d")}, {QStringLiteral("code"), c.code}}});
        service.start();
        UploaderProxy proxy(service.socketPath());
        const TavrinPresentationPtr presentation = copies();
        const HandOff outcome = handOff(proxy, presentation, login(QStringLiteral("c")));
        EXPECT_FALSE(outcome.accepted);
        EXPECT_EQ(outcome.error, c.expected) << c.code;
        EXPECT_TRUE(ShareFixture::filesIn(FilePaths::capturingDirectory()).isEmpty()) << c.code;
    }
}

TEST_F(UploaderPresentationProviderTest, AFileThatCannotBeMovedStopsTheHandOffBeforeTheService)
{
    QDir().mkpath(FilePaths::capturingDirectory());
    ScriptedUploaderService service;
    service.setReply(QStringLiteral("flexibleAPIVersion"), {QStringLiteral("A")});
    // The service would accept the upload, so a failure in this test can only come from the steps
    // before it.
    service.setReply(QStringLiteral("newTavrinUploadFiles"), {true});
    service.start();
    UploaderProxy proxy(service.socketPath());
    const TavrinPresentationPtr presentation = copies();
    // Removes the XMP file, which is second in the list. The movie is therefore already in
    // Capturing when the move fails, which is the halfway state the cleanup must handle.
    QFile::remove(presentation->allFiles().last()->path().toLocalFile());
    const HandOff outcome = handOff(proxy, presentation, login(QStringLiteral("c")));
    EXPECT_FALSE(outcome.accepted);
    EXPECT_EQ(outcome.error, PresentationError::uploadFilesNotCopiedError());
    EXPECT_FALSE(service.operations().contains(QStringLiteral("newTavrinUploadFiles")));
    EXPECT_TRUE(ShareFixture::filesIn(FilePaths::capturingDirectory()).isEmpty()) << "the moved movie is gone too";
}
