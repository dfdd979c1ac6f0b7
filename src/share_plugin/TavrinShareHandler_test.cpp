#include "NSAttributedStringHyperlink.h"
#include "PluginHost.h"
#include "QVXSharingCaptureInfo.h"
#include "QVXSharingCompletionProtocol.h"
#include "QVXSharingHostClasses.h"
#include "QVXSharingPasswordManager.h"
#include "QVXSharingProgressDelegateProtocol.h"
#include "QVXSharingShareOptions.h"
#include "ScratchFolder.h"
#include "TavrinShareHandler.h"
#include "TavrinShareProfile.h"
#include "TestApplication.h"
#include "UploaderProxy.h"
#include "UploaderStatusProvider.h"

#include <gtest/gtest.h>

using namespace VorleskTavrin;

namespace {
class Capture : public QVXSharingCaptureInfo
{
public:
    explicit Capture(const QString& path) : m_url(QUrl::fromLocalFile(path)) {}
    QUrl fileURL() const override { return m_url; }
    QString title() const override { return QStringLiteral("Captured"); }

private:
    QUrl m_url;
};

class Delegate : public QVXSharingProgressDelegateProtocol
{
public:
    void shareFailed(QVXSharingProfileProtocol*, QVXSharingCaptureInfo*, const std::optional<TavrinError>&) override
    {
        calls.append(QStringLiteral("failed"));
    }
    bool answersShareCancelled() const override { return true; }
    void shareCancelled(QVXSharingProfileProtocol*, QVXSharingCaptureInfo*) override { calls.append(QStringLiteral("cancelled")); }
    void shareCompletedSuccessfully(QVXSharingProfileProtocol*, QVXSharingCaptureInfo*, const QString&) override
    {
        calls.append(QStringLiteral("completed"));
    }
    QStringList calls;
};

class Options : public QVXSharingShareOptions
{
public:
    void setPresentationTitle(const QString& title) override { seen.append(title); }
    void setPresentationDescription(const QString& description) override { seen.append(description); }
    void setMaxVideoHeight(int height) override { seen.append(QString::number(height)); }
    bool answersSetIncludeQuiz() const override { return true; }
    void setIncludeQuiz(bool include) override { seen.append(include ? QStringLiteral("quiz") : QStringLiteral("no quiz")); }
    void setUserEmail(const QString& email) override { seen.append(email); }
    static inline QStringList seen;
};

class Passwords : public QVXSharingPasswordManager
{
public:
    QString passwordForService(const QString&, const QString&) const override { return {}; }
    void setPassword(const QString&, const QString&, const QString&) override {}
};

class Host : public QVXSharingHostClasses
{
public:
    QVXSharingPasswordManager& passwordManager() override { return m_passwords; }
    std::unique_ptr<QVXSharingShareOptions> newShareOptions() override { return std::make_unique<Options>(); }

private:
    Passwords m_passwords;
};

class Completion : public QVXSharingCompletionProtocol
{
public:
    bool answersUserDidSubmitPresentationWithShareOptions() const override { return true; }
    void userDidSubmitPresentationWithShareOptions(QVXSharingShareOptions&) override { calls.append(QStringLiteral("options")); }
    void userDidSubmitPresentation(const QString&, const QString&) override { calls.append(QStringLiteral("texts")); }
    void userDidCancel() override { calls.append(QStringLiteral("cancel")); }
    QStringList calls;
};

class TavrinShareHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override { TestApplication::ensure(); }

    ScratchFolder m_scratch;
    // Nothing listens here.
    UploaderProxy m_proxy{m_scratch.filePath(QStringLiteral("nobody.sock"))};
    UploaderStatusProvider m_status{m_proxy};
};
} // namespace

TEST_F(TavrinShareHandlerTest, AMovieKeepsItsMilliseconds)
{
    const QString movie = m_scratch.filePath(QStringLiteral("short.mp4"));
    ASSERT_TRUE(ScratchFolder::toolAccepts(QStringLiteral("ffmpeg"),
                                           {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                            QStringLiteral("lavfi"), QStringLiteral("-i"),
                                            QStringLiteral("testsrc=size=320x240:rate=10:duration=2.9"),
                                            QStringLiteral("-c:v"), QStringLiteral("mpeg4"), movie}));
    const TavrinPresentationPtr presentation = TavrinShareHandler::presentationForCaptureInfo(Capture(movie));
    ASSERT_TRUE(presentation);
    const quint64 duration = presentation->screenRecordingFiles().first()->durationInMilliseconds();
    EXPECT_NEAR(double(duration), 2900.0, 50.0) << "not cut to whole seconds";
    EXPECT_EQ(presentation->endTrimTime(), duration);
    EXPECT_EQ(presentation->maxResolution(), QSizeF(320, 240));
    EXPECT_EQ(presentation->title(), QStringLiteral("Captured"));
    EXPECT_TRUE(presentation->isValidWithError());

    EXPECT_FALSE(TavrinShareHandler::presentationForCaptureInfo(Capture(m_scratch.write(QStringLiteral("a.txt"), "x"))));
}

TEST_F(TavrinShareHandlerTest, SubmittedMessages)
{
    TavrinShareHandler handler(&m_proxy, &m_status);
    EXPECT_EQ(handler.presentationSubmittedMessageWithUrl(QStringLiteral(""), false, QStringLiteral("Held <now>")),
              QStringLiteral("Held &lt;now&gt;"));
    EXPECT_EQ(handler.presentationSubmittedMessageWithUrl(QStringLiteral("https://t.example/p"), true, QString()),
              QStringLiteral("Your presentation was submitted to Halvorn Tavrin.") +
                  NSAttributedStringHyperlink::hyperlinkFromString(QStringLiteral(" View your media."),
                                                                   QUrl(QStringLiteral("https://t.example/p"))));
    EXPECT_EQ(handler.presentationSubmittedMessageWithUrl(QStringLiteral("https://t.example/p"), false, QString()),
              QStringLiteral("Your presentation was submitted to Halvorn Tavrin.<a href=\"https://t.example/p\" "
                             "style=\"color:#0000ff; text-decoration:underline\"> Log in to the server</a> to check the "
                             "status of the presentation."));
    EXPECT_EQ(handler.presentationSubmittedMessageWithUrl(QStringLiteral(""), false, QString()),
              QStringLiteral("Your presentation was submitted to Halvorn Tavrin."));
}

TEST_F(TavrinShareHandlerTest, TheFirstStatusAnswerDecides)
{
    const QString movie = m_scratch.filePath(QStringLiteral("m.mp4"));
    ASSERT_TRUE(ScratchFolder::makeMovie(movie, 160, 120, 1));
    Capture capture(movie);
    Delegate delegate;
    TavrinShareProfile profile(&m_proxy);
    TavrinShareHandler handler(&m_proxy, &m_status);
    handler.shareCaptureWithoutUI(&capture, &delegate, &profile);
    ASSERT_TRUE(TestApplication::waitFor([&] { return !delegate.calls.isEmpty(); }, 15000));
    handler.handleUploadRequest(UploaderStatusProvider::Connected);
    TestApplication::waitFor([] { return false; }, 300);
    EXPECT_EQ(delegate.calls, QStringList{QStringLiteral("cancelled")}) << "a late answer uploads nothing";
    EXPECT_EQ(profile.product(), TavrinShareProfile::Vorlesk);
}

TEST_F(TavrinShareHandlerTest, TheEndOfTheSheetGivesTheHostItsOptions)
{
    Host host;
    PluginHost::setHostClasses(&host);
    TavrinShareProfile profile(&m_proxy);
    profile.setConstrainVideoSize(true);
    auto login = std::make_shared<TavrinAuthenticationInfo>();
    login->setEmail(QStringLiteral("ada@example.invalid"));
    profile.setAuthInfo(login);
    Completion completion;
    TavrinShareHandler handler(&m_proxy, &m_status);
    handler.authenticateWithCompletionDelegate(&completion, &profile, QStringLiteral("T"), QStringLiteral("D"), nullptr);
    EXPECT_TRUE(handler.presentation()->shouldDisableQuizUpload());
    Options::seen.clear();
    handler.sheetEndedWithReturnCode(1);
    EXPECT_EQ(completion.calls, QStringList{QStringLiteral("options")});
    EXPECT_EQ(Options::seen, (QStringList{QStringLiteral("T"), QStringLiteral("D"), QStringLiteral("720"),
                                          QStringLiteral("no quiz"), QStringLiteral("ada@example.invalid")}));
    profile.setConstrainVideoSize(false);
    Options::seen.clear();
    handler.sheetEndedWithReturnCode(1);
    EXPECT_EQ(Options::seen.at(2), QStringLiteral("0"));
    handler.sheetEndedWithReturnCode(0);
    EXPECT_EQ(completion.calls.last(), QStringLiteral("cancel"));
    PluginHost::setHostClasses(nullptr);
}
