#include "ModelHelper.h"
#include "PreRecorderViewController.h"
#include "RecordingSettings.h"
#include "ScreenSelectorViewController.h"
#include "TestApplication.h"
#include "WebcamSelectorViewController.h"
#include "WindowController.h"
#include "WindowManager.h"


#include <QKeyEvent>

#include <gtest/gtest.h>

namespace {

void pressEscape(QWidget* widget)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

// The recording window stands in as an empty window; its showing is what is looked at.
class PreRecorderWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testApplication();
        ModelHelper::sharedHelper().recordingSettings()->setScreen(std::nullopt);
        ModelHelper::sharedHelper().tavrinPresentation()->setIsTest(false);
        WindowManager::registerStoryboard(QStringLiteral("PersistentRecorder"), [this] {
            ++m_recordings;
            return new WindowController(new ViewController);
        });
        m_window = new WindowController(new PreRecorderViewController);
        m_window->showWindow();
        WindowManager::sharedManager().setCurrentWindowController(m_window);
    }
    void TearDown() override
    {
        delete WindowManager::sharedManager().currentWindowController();
        delete m_window;
    }

    PreRecorderViewController* preRecorder() const
    {
        return m_window ? qobject_cast<PreRecorderViewController*>(m_window->contentViewController()) : nullptr;
    }
    static void passTheGuard() { processEventsUntil([] { return false; }, 600); }

    QPointer<WindowController> m_window;
    int m_recordings = 0;
};

} // namespace

TEST_F(PreRecorderWindowTest, TestWithinTheGuardLeavesNoTestModeBehind)
{
    preRecorder()->test();
    preRecorder()->record();
    EXPECT_FALSE(preRecorder()->recordInTestMode());
    EXPECT_FALSE(preRecorder()->recordAfterScreenSelection());
    EXPECT_EQ(preRecorder()->screenSelectorViewController(), nullptr);
}

TEST_F(PreRecorderWindowTest, ASelectorClosedWithoutAChoiceClearsTestModeAndThePendingRecord)
{
    passTheGuard();
    preRecorder()->test();
    EXPECT_TRUE(preRecorder()->recordInTestMode());
    EXPECT_TRUE(preRecorder()->recordAfterScreenSelection());
    QPointer selector = preRecorder()->screenSelectorViewController();
    ASSERT_NE(selector, nullptr);
    pressEscape(selector);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(selector.isNull());
    EXPECT_FALSE(preRecorder()->recordInTestMode());
    EXPECT_FALSE(preRecorder()->recordAfterScreenSelection());
    EXPECT_EQ(m_recordings, 0);
}

TEST_F(PreRecorderWindowTest, ADisplayChosenAfterRecordRecordsAtOnceAndTestLeavesTheSharedPresentation)
{
    passTheGuard();
    preRecorder()->test();
    ASSERT_NE(preRecorder()->screenSelectorViewController(), nullptr);
    preRecorder()->screenSelector(*preRecorder()->screenSelectorViewController(), QGuiApplication::primaryScreen());
    EXPECT_EQ(m_recordings, 1);
    EXPECT_FALSE(ModelHelper::sharedHelper().tavrinPresentation()->isTest());
    EXPECT_TRUE(ModelHelper::sharedHelper().recordingSettings()->screen().has_value());
}

TEST_F(PreRecorderWindowTest, ACameraChoiceStoresItsShape)
{
    struct Case {
        std::optional<QVXCapture::CameraDevice> camera;
        QString cameraId;
        double ratio;
    } cases[] = {
        {QVXCapture::CameraDevice{"/dev/video0", "Camera", 1280, 720}, "/dev/video0", 1.7778},
        {QVXCapture::CameraDevice{"/dev/video2", "Old camera", 640, 480}, "/dev/video2", 1.3333},
        {std::nullopt, QString(), 1},
    };
    WebcamSelectorViewController selector;
    for (const Case& c : cases) {
        preRecorder()->webcamSelector(selector, c.camera);
        const auto settings = ModelHelper::sharedHelper().recordingSettings();
        EXPECT_EQ(settings->cameraId(), c.cameraId);
        EXPECT_NEAR(settings->cameraAspectRatio().value_or(0), c.ratio, 0.0001);
    }
}
