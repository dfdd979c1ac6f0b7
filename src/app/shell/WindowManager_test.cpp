/*
 * Drives the shared WindowManager with real windows and checks which content is current, whether
 * an old window is hidden and freed, what a quit request does to a stored login, and which
 * translation table error texts come from. The fixture registers the factories, shows a
 * pre-recorder and makes it current; currentContent then tells a test which kind of window is up.
 * Manager and factories are shared by the whole process, so SetUp registers the factories again
 * and TearDown clears the current window.
 */
#include "AppDelegate.h"
#include "LocalizedString.h"
#include "UploaderErrors.h"
#include "FederatedLoginCache.h"
#include "KeychainAccess.h"
#include "ModelHelper.h"
#include "PersistentRecorderViewController.h"
#include "PostRecorderViewController.h"
#include "PreRecorderViewController.h"
#include "PreRecorderWindowController.h"
#include "Presenter.h"
#include "SecretServiceSession.h"
#include "TestApplication.h"
#include "UserDefaults.h"
#include "WindowManager.h"

#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

// Offscreen, with every folder below a fresh temporary one and the three
// main windows registered as the program registers them.
class WindowManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // All four name the same folder and are set before testApplication() and the shared helper
        // are used, so a lookup from there on finds the temporary folder.
        for (const char* variable : {"HALVORN_ROOT", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME"})
            setenv(variable, m_root.path().toUtf8().constData(), 1);
        testApplication();
        ModelHelper::sharedHelper().recordingSettings()->setScreen(std::nullopt);
        // Registering for each test also replaces the PreRecorder factory returning null that one
        // test leaves behind.
        WindowManager::registerStoryboard(QStringLiteral("PreRecorder"), [] { return new PreRecorderWindowController; });
        WindowManager::registerStoryboard(QStringLiteral("PersistentRecorder"),
                                          [] { return new WindowController(new PersistentRecorderViewController); });
        WindowManager::registerStoryboard(QStringLiteral("PostRecorder"),
                                          [] { return new WindowController(new PostRecorderViewController); });
        m_first = new PreRecorderWindowController;
        m_first->showWindow();
        // Not the whole launch: its server monitor would still be checking
        // while the test process ends.
        manager().setCurrentWindowController(m_first);
    }

    void TearDown() override
    {
        // After a switch this is a later window than m_first. Deleting it directly sends no close
        // event, so closeEvent makes no quit request.
        delete manager().currentWindowController();
        manager().setCurrentWindowController(nullptr);
        QCoreApplication::processEvents();
    }

    static WindowManager& manager() { return WindowManager::sharedManager(); }

    template <typename Content>
    static Content* currentContent()
    {
        // Null means either no current window or content of another class, so a non-null result
        // proves which kind of window is up.
        WindowController* current = manager().currentWindowController();
        return current ? qobject_cast<Content*>(current->contentViewController()) : nullptr;
    }

    QTemporaryDir m_root;
    QPointer<WindowController> m_first;
};

TEST_F(WindowManagerTest, SwitchesThroughTheThreeWindowsKeepingOneOnScreen)
{
    EXPECT_EQ(manager().currentWindowController(), m_first.data());
    const TavrinPresentationPtr presentation = ModelHelper::sharedHelper().tavrinPresentation();

    manager().showPersistentRecorder(presentation);
    auto* recorder = currentContent<PersistentRecorderViewController>();
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(recorder->tavrinPresentation(), presentation);
    EXPECT_NE(recorder->recordingHandler(), nullptr);
    ASSERT_FALSE(m_first.isNull());
    EXPECT_FALSE(m_first->isVisible());
    // No event loop runs here, so the deletion that changeCurrent only posted has to be delivered
    // by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(m_first.isNull()) << "the closed pre-recorder is kept";

    // Stopped before anything was recorded: back to the pre-recorder.
    recorder->stop();
    ASSERT_NE(currentContent<PreRecorderViewController>(), nullptr);
    manager().showPostRecorder(presentation);
    auto* postRecorder = currentContent<PostRecorderViewController>();
    ASSERT_NE(postRecorder, nullptr);
    EXPECT_EQ(postRecorder->tavrinPresentation(), presentation);
    EXPECT_TRUE(manager().currentWindowController()->isVisible());

    postRecorder->discardPresentation();
    ASSERT_NE(currentContent<PreRecorderViewController>(), nullptr);
    EXPECT_NE(ModelHelper::sharedHelper().tavrinPresentation(), presentation) << "a discarded recording stays current";
    EXPECT_FALSE(AppDelegate::shared().terminationPending());
}

TEST_F(WindowManagerTest, PostRecorderWithoutPresentationAndAStoryboardThatMakesNothing)
{
    // Without a presentation showPostRecorder skips the setter, so the content is expected to hold
    // the model's current one by itself.
    manager().showPostRecorder();
    auto* postRecorder = currentContent<PostRecorderViewController>();
    ASSERT_NE(postRecorder, nullptr);
    EXPECT_EQ(postRecorder->tavrinPresentation(), ModelHelper::sharedHelper().tavrinPresentation());

    WindowController* before = manager().currentWindowController();
    // With a null window showPreRecorder returns before changeCurrent, so the old window is
    // neither closed nor deleted.
    WindowManager::registerStoryboard(QStringLiteral("PreRecorder"), [] { return nullptr; });
    manager().showPreRecorder();
    EXPECT_EQ(manager().currentWindowController(), before);
    EXPECT_TRUE(before->isVisible());
}

// The web logout and the forgetting of the browser login, its code in the
// secret store included, come before the window answers, so they hold even
// when the user then cancels.
TEST_F(WindowManagerTest, QuitRequestForgetsTheBrowserLoginUnlessStayingLoggedIn)
{
    ASSERT_TRUE(SecretServiceSession::shared().isAvailable());
    const QString code = QStringLiteral("0123456789abcdef0123456789abcdef");
    const PresenterPtr demo = Presenter::create(QStringLiteral("demo"), QStringLiteral("Demo Presenter"),
                                                QStringLiteral("demo@example.invalid"), code);
    const auto storedCode = [] {
        return KeychainAccess::getPasswordFromKeychainForUser(QStringLiteral("demo"),
                                                              FederatedLoginCache::keychainServiceName);
    };
    manager().showPostRecorder();
    for (const bool stayLoggedIn : {true, false}) {
        SCOPED_TRACE(stayLoggedIn);
        // Both passes start from a stored login with this key true. The pass's own value is set
        // only afterwards, so that value is what sets the two quit requests apart.
        UserDefaults::setObject(FederatedLoginCache::stayLoggedInKey, true);
        // The keyring may still be setting up its collection when the daemon answers.
        for (int attempt = 0; attempt < 100 && storedCode() != code; ++attempt, QThread::msleep(50))
            FederatedLoginCache::storePresenter(*demo);
        // The loop above checks before it stores and sleeps 50 ms after each try, so it gives up
        // after 100 tries, about 5 seconds of sleep. When the first pass has kept the code, the
        // second finds it at once and stores nothing.
        ASSERT_EQ(storedCode(), code);
        UserDefaults::setObject(FederatedLoginCache::stayLoggedInKey, stayLoggedIn);
        // Armed before the quit request, because a modal box would block inside that call; its
        // nested event loop fires the timer after 200 ms and the box is cancelled.
        QTimer::singleShot(200, [] {
            if (auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                alert->reject();
        });
        AppDelegate::shared().applicationShouldTerminate();
        EXPECT_FALSE(AppDelegate::shared().terminationPending()) << "cancel answers no";
        // With true, the user key and the code both survive; with false, the key is no longer
        // valid and the code reads back as a null string.
        EXPECT_EQ(UserDefaults::object(FederatedLoginCache::currentFederatedUserKey).isValid(), stayLoggedIn);
        EXPECT_EQ(storedCode().isNull(), !stayLoggedIn);
        EXPECT_TRUE(manager().currentWindowController()->isVisible());
    }
}

// Both tables read alike in English, so a translator that names the table
// tells which one the recorder's errors come from.
class TableNamingTranslator : public QTranslator {
public:
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        // A source text "Copy failed" in context "Localizable" becomes "[Localizable] Copy
        // failed". Passing both values in one arg call keeps a %2 inside the context from being
        // replaced.
        return QStringLiteral("[%1] %2").arg(QString::fromUtf8(context), QString::fromUtf8(sourceText));
    }
    // No translation file is loaded, so the base class would report an empty translator, which
    // installTranslator answers with false.
    bool isEmpty() const override { return false; }
};

TEST_F(WindowManagerTest, TheRecorderTellsUploaderErrorsFromItsOwnTable)
{
    TableNamingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    AppDelegate::applicationWillFinishLaunching();
    for (const TavrinError& error :
         {UploaderErrors::uploaderUploadAuthInfoMissingError(), UploaderErrors::uploaderFileCopyFailedError()})
        EXPECT_TRUE(error.localizedDescription().startsWith(QLatin1String("[Localizable] ")))
            << qPrintable(error.localizedDescription());
    // A failed EXPECT does not leave the test, so this cleanup is still reached. Translator and
    // bundle flag apply to the whole process and would otherwise carry over into later tests.
    QCoreApplication::removeTranslator(&translator);
    LocalizedString::setMainBundleIsRecorder(false);
}

} // namespace
