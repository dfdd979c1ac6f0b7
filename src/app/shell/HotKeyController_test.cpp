/*
 * Runs the real windows on a private X display and checks what the two global shortcuts do there,
 * and how the settings sheet unbinds, changes and restores them. Keys reach the program in two
 * ways: type() sends them through the X server, where the global grabs see them, while press()
 * hands them straight to one widget. A second GlobalShortcutMonitor plays another program, whose
 * view of a key tells whether this one holds it. Since many expectations are that nothing happens,
 * fixed waits stand beside the waits for a condition, and some are sized to outlast the
 * pre-recorder's half-second guard.
 */
#include "AppDelegate.h"
#include "DisasterRecoveryController.h"
#include "FederatedLoginCache.h"
#include "FilePaths.h"
#include "GlobalShortcutMonitor.h"
#include "HotKeyConfigurationViewController.h"
#include "HotKeyController.h"
#include "KeyboardShortcut.h"
#include "LoginManager.h"
#include "ModelHelper.h"
#include "PersistentRecorderViewController.h"
#include "PostRecorderViewController.h"
#include "PreRecorderViewController.h"
#include "PreRecorderWindowController.h"
#include "PresentationInfoPlistSerializer.h"
#include "RecordingPlistSerializer.h"
#include "RecordingSettings.h"
#include "RevulyticsHelper.h"
#include "ScreenDisplay.h"
#include "Sheet.h"
#include "ShortcutRecorder.h"
#include "TavrinAlert.h"
#include "TavrinPresentation.h"
#include "TestApplication.h"
#include "UserDefaults.h"
#include "WindowManager.h"
#include "XvfbServer.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

using QVXCapture::testing::ChildProcess;
using QVXCapture::testing::XvfbServer;

namespace {

template <typename Content>
Content* currentContent()
{
    // Null means either no current window or one with other content, so a comparison with nullptr
    // serves as the test for which view is showing.
    WindowController* current = WindowManager::sharedManager().currentWindowController();
    return current ? qobject_cast<Content*>(current->contentViewController()) : nullptr;
}

// The windows on a private display, where the keys are typed with xdotool.
class HotKeyControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "xdotool"}) {
            if (!ChildProcess::isInstalled(tool))
                GTEST_SKIP() << tool << " is not installed";
        }
        // Settings, recordings and home all point into the temporary directory, so a run neither
        // reads nor changes those of the person who starts it.
        for (const char* variable : {"HALVORN_ROOT", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME"})
            setenv(variable, m_root.path().toUtf8().constData(), 1);
        m_xvfb = std::make_unique<XvfbServer>(1024, 768);
        ASSERT_FALSE(m_xvfb->displayName().empty());
        // Qt reads the display and the platform name when the application object is constructed,
        // so both are set before testApplication() is called.
        setenv("DISPLAY", m_xvfb->displayName().c_str(), 1);
        qputenv("QT_QPA_PLATFORM", "xcb");
        testApplication();
        ModelHelper::sharedHelper().recordingSettings()->setScreen(std::nullopt);
        // The window manager opens its windows by these names, so the factories are registered
        // before a test makes it switch.
        WindowManager::registerStoryboard(QStringLiteral("PreRecorder"), [] { return new PreRecorderWindowController; });
        WindowManager::registerStoryboard(QStringLiteral("PersistentRecorder"),
                                          [] { return new WindowController(new PersistentRecorderViewController); });
        WindowManager::registerStoryboard(QStringLiteral("PostRecorder"),
                                          [] { return new WindowController(new PostRecorderViewController); });
        auto* first = new PreRecorderWindowController;
        first->showWindow();
        WindowManager::sharedManager().setCurrentWindowController(first);
        // The pre-recorder ignores Record for its first half second.
        processEventsUntil([] { return false; }, 600);
    }

    // The windows go while what they use is still there, not with the
    // application at the process's exit.
    void TearDown() override
    {
        // The windows a test ends on are deleted here; those it switched away from may still be
        // waiting in deleteLater(), which the next line carries out because no event loop is left
        // to do it.
        delete WindowManager::sharedManager().currentWindowController();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The assertion ends this function and not the test that called it, so a failed xdotool run is
    // reported while the test goes on.
    void type(const std::string& keys) const { ASSERT_EQ(m_xvfb->runClient({"xdotool", "key", keys}), 0); }

    static void installDefaults()
    {
        // Storing comes first, so that the shortcuts to bind are there when the two names are
        // bound.
        HotKeyController::setDefaultsForFirstLaunch();
        HotKeyController::bindHotkey(HotKeyController::recordPauseKey);
        HotKeyController::bindHotkey(HotKeyController::stopKey);
    }

    // The settings view as the menu entry opens it over the current window.
    static HotKeyConfigurationViewController* openSettings()
    {
        WindowController* window = WindowManager::sharedManager().currentWindowController();
        window->findChild<QAction*>(QStringLiteral("shortcutsAction"))->trigger();
        // Sheets closed earlier may still be children of the window, so the visible one is picked.
        // The result is null if none is visible or if its content is another view.
        for (Sheet* sheet : window->findChildren<Sheet*>()) {
            if (sheet->isVisible())
                return qobject_cast<HotKeyConfigurationViewController*>(sheet->contentController());
        }
        return nullptr;
    }

    static void press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier | Qt::ShiftModifier)
    {
        // sendEvent() delivers at once, so whatever the control does with the key is done when
        // this returns. The X server never sees the key, so no grab can take it first.
        QKeyEvent down(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(target, &up);
    }

    static QPushButton* button(HotKeyConfigurationViewController* view, QDialogButtonBox::StandardButton which)
    {
        return view->findChild<QDialogButtonBox*>(QStringLiteral("buttons"))->button(which);
    }

    static bool sheetOpen()
    {
        // Visibility decides here and not existence, because a closed sheet can outlive its
        // closing as a child of the window.
        const auto sheets = WindowManager::sharedManager().currentWindowController()->findChildren<Sheet*>();
        return std::any_of(sheets.begin(), sheets.end(), [](const Sheet* sheet) { return sheet->isVisible(); });
    }

    // Saves the settings view once it is on screen, for people to look at.
    static void screenshot(HotKeyConfigurationViewController* view, const QString& name)
    {
        QWidget* window = view->window();
        // Grabbing a window that is not yet exposed would catch an empty area; the further 300 ms
        // leave time for the content to be painted.
        processEventsUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); });
        processEventsUntil([] { return false; }, 300);
        QDir().mkpath(QStringLiteral(TAVRIN_SCREENSHOT_DIR));
        window->screen()->grabWindow(window->winId()).save(QStringLiteral(TAVRIN_SCREENSHOT_DIR "/") + name
                                                           + QStringLiteral(".png"));
    }

    static std::optional<KeyboardShortcut> stored(const QString& key)
    {
        return KeyboardShortcut::fromStoredForm(UserDefaults::object(key));
    }

    // Nothing switches windows within a while.
    template <typename Content>
    static bool staysOn()
    {
        // That nothing happens cannot be waited for, so the full 400 ms pass before the view is
        // looked at. A slower wrong switch would go unnoticed.
        processEventsUntil([] { return false; }, 400);
        return currentContent<Content>() != nullptr;
    }

    // Members are destroyed in reverse order, so the display server goes before the directory that
    // HOME names.
    QTemporaryDir m_root;
    std::unique_ptr<XvfbServer> m_xvfb;
};

TEST_F(HotKeyControllerTest, FirstLaunchStoresTheDefaultsAndEachPressMakesOneAction)
{
    HotKeyController::setDefaultsForFirstLaunch();
    // The setting names and the stored map are spelled out here and not taken from the constants,
    // so a change that would orphan settings already on disk fails this test.
    EXPECT_TRUE(UserDefaults::boolForKey(QStringLiteral("initialHotkeysLoaded"), false));
    const auto stored = [](quint16 keyCode) {
        // 0x120000 is Ctrl, 0x100000, plus Shift, 0x20000.
        return QVariantMap{{QStringLiteral("keyCode"), uint(keyCode)}, {QStringLiteral("modifierFlags"), 0x120000ULL}};
    };
    EXPECT_EQ(UserDefaults::object(QStringLiteral("recordPauseKey")).toMap(), stored(15));
    EXPECT_EQ(UserDefaults::object(QStringLiteral("stopKey")).toMap(), stored(1));
    HotKeyController::bindHotkey(HotKeyController::recordPauseKey);
    HotKeyController::bindHotkey(HotKeyController::stopKey);

    type("ctrl+shift+r");
    ASSERT_TRUE(processEventsUntil([] { return currentContent<PersistentRecorderViewController>() != nullptr; }));
    // A second action from the same press would come after the first, so the view is checked again
    // 300 ms after the recorder has appeared.
    processEventsUntil([] { return false; }, 300);
    EXPECT_NE(currentContent<PersistentRecorderViewController>(), nullptr) << "one press also paused or stopped";

    // A changed setting moves the binding: Ctrl+Shift+D stops, Ctrl+Shift+S no longer.
    UserDefaults::setObject(HotKeyController::stopKey, KeyboardShortcut(2, 0x120000).storedForm());
    // bindHotkey() is not called again: the existing binding has to follow the stored value, and
    // is given half a second to do so.
    UserDefaults::synchronize();
    processEventsUntil([] { return false; }, 500);
    // The old key is tried before the new one, while the recorder is still there for a leftover
    // binding to stop.
    type("ctrl+shift+s");
    processEventsUntil([] { return false; }, 300);
    EXPECT_NE(currentContent<PersistentRecorderViewController>(), nullptr);
    // Stopped during the countdown, nothing was recorded: back to the pre-recorder.
    type("ctrl+shift+d");
    EXPECT_TRUE(processEventsUntil([] { return currentContent<PreRecorderViewController>() != nullptr; }));
}

// A press that arrives as a new pre-recorder opens meets the window's half-second guard, as
// its Record button does: the key is already queued when the window is made.
TEST_F(HotKeyControllerTest, TheRecordKeyWaitsOutTheNewWindowsGuard)
{
    installDefaults();
    ModelHelper::sharedHelper().recordingSettings()->setScreen(
        ScreenDisplay::displayID(*QGuiApplication::primaryScreen()));
    // No events are processed between this and staysOn(), so the press is handled when the new
    // window is already current and less than half a second old.
    type("ctrl+shift+r");
    WindowController* old = WindowManager::sharedManager().currentWindowController();
    auto* fresh = new PreRecorderWindowController;
    fresh->showWindow();
    WindowManager::sharedManager().setCurrentWindowController(fresh);
    // The old window goes after the new one has become current, so the manager is never left
    // pointing at a deleted window.
    delete old;
    EXPECT_TRUE(staysOn<PreRecorderViewController>());
    // With the 400 ms of staysOn() this makes 600 ms, past the 500 ms guard, so the same key must
    // now work.
    processEventsUntil([] { return false; }, 200);
    type("ctrl+shift+r");
    EXPECT_TRUE(processEventsUntil([] { return currentContent<PersistentRecorderViewController>() != nullptr; }));
}

// The keys on the real windows: what each press does where it lands.
TEST_F(HotKeyControllerTest, EachWindowTakesTheKeysItActsOn)
{
    installDefaults();
    // Stop looks for the recorder view, finds the pre-recorder and does nothing.
    type("ctrl+shift+s");
    EXPECT_TRUE(staysOn<PreRecorderViewController>()) << "stop outside the recording window";

    WindowManager::sharedManager().showPostRecorder();
    ASSERT_NE(currentContent<PostRecorderViewController>(), nullptr);
    // The post-recorder is a view for which neither action has a branch.
    for (const char* keys : {"ctrl+shift+r", "ctrl+shift+s"}) {
        type(keys);
        EXPECT_TRUE(staysOn<PostRecorderViewController>()) << keys;
    }
}

// While the view is open neither key is grabbed, so neither can act: another client may take
// both. Escape and the window's close button leave it as Cancel does, binding them again.
TEST_F(HotKeyControllerTest, NeitherKeyActsWhileTheSettingsAreOpenAndEscapeOrTheCloseButtonBindsThemAgain)
{
    installDefaults();
    GlobalShortcutMonitor otherProgram;
    const KeyboardShortcut keys[] = {KeyboardShortcut(15, 0x120000), KeyboardShortcut(1, 0x120000)};
    // The two checks are not opposites: with one key held and the other free both are false, so a
    // half-bound state fails whichever is expected.
    const auto heldByUs = [&] {
        return std::none_of(std::begin(keys), std::end(keys),
                            [&](const KeyboardShortcut& key) { return otherProgram.isAvailable(key); });
    };
    const auto freeForOthers = [&] {
        return std::all_of(std::begin(keys), std::end(keys),
                           [&](const KeyboardShortcut& key) { return otherProgram.isAvailable(key); });
    };
    // Without this, keys that were never bound would pass as released once the sheet is open.
    ASSERT_TRUE(heldByUs());
    struct Leaving {
        const char* name;
        std::function<void(QWidget*)> leave;
    };
    // Escape is sent to the sheet's window as a key event, while the other case closes that window
    // directly.
    const Leaving leavings[] = {
        {"Escape", [](QWidget* window) { press(window, Qt::Key_Escape, Qt::NoModifier); }},
        {"close button", [](QWidget* window) { window->close(); }},
    };
    // The second round starts from the bindings the first one restored, so the restoring is relied
    // on as well as checked.
    for (const Leaving& leaving : leavings) {
        SCOPED_TRACE(leaving.name);
        HotKeyConfigurationViewController* settings = openSettings();
        ASSERT_NE(settings, nullptr);
        ASSERT_TRUE(processEventsUntil([&] { return settings->isVisible(); }));
        EXPECT_TRUE(freeForOthers());
        // The current shortcut is typed while the sheet is open: it must neither start a recording
        // nor alter what the control shows.
        type("ctrl+shift+r");
        EXPECT_TRUE(staysOn<PreRecorderViewController>());
        EXPECT_EQ(settings->recordShortcutView()->shortcutValue(), KeyboardShortcut(15, 0x120000))
            << "shows the stored one";

        leaving.leave(settings->window());
        ASSERT_TRUE(processEventsUntil([] { return !sheetOpen(); }));
        EXPECT_TRUE(heldByUs()) << "bound again, as by Cancel";
    }
    // A held key shows the grab alone; this press shows that the action behind it works again too.
    type("ctrl+shift+r");
    EXPECT_TRUE(processEventsUntil([] { return currentContent<PersistentRecorderViewController>() != nullptr; }));
}

TEST_F(HotKeyControllerTest, TheSameShortcutTwiceIsWarnedOfAndEmptiesBoth)
{
    installDefaults();
    HotKeyConfigurationViewController* settings = openSettings();
    ASSERT_NE(settings, nullptr);
    // Stop gets the shortcut Record already has. The control stores it at once, and the clash is
    // not looked for until OK is pressed.
    press(settings->stopShortcutView(), Qt::Key_R);
    EXPECT_EQ(stored(HotKeyController::stopKey), KeyboardShortcut(15, 0x120000)) << "stored as typed";

    QString warning;
    // The click on OK does not return while the alert is open, so the answer is queued beforehand
    // and runs inside the alert's own event loop. It may capture locals by reference because the
    // click returns before they go out of scope.
    QTimer::singleShot(0, [&] {
        processEventsUntil([] { return qobject_cast<TavrinAlert*>(QApplication::activeModalWidget()) != nullptr; });
        if (auto* alert = qobject_cast<TavrinAlert*>(QApplication::activeModalWidget())) {
            warning = alert->text() + QLatin1Char('|') + alert->informativeText();
            alert->alertButtons().first()->click();
        }
    });
    button(settings, QDialogButtonBox::Ok)->click();
    EXPECT_EQ(warning, QStringLiteral("Unable to assign shortcuts|Record/Pause and Stop cannot use the same shortcut"));
    // A refused OK leaves the sheet open, with both controls and both stored values emptied, so
    // the user has to choose again.
    EXPECT_TRUE(sheetOpen());
    EXPECT_FALSE(settings->recordShortcutView()->shortcutValue().has_value());
    EXPECT_FALSE(settings->stopShortcutView()->shortcutValue().has_value());
    EXPECT_FALSE(UserDefaults::object(HotKeyController::recordPauseKey).isValid());
    EXPECT_FALSE(UserDefaults::object(HotKeyController::stopKey).isValid());
    type("ctrl+shift+r");
    EXPECT_TRUE(staysOn<PreRecorderViewController>()) << "nothing bound";
}

TEST_F(HotKeyControllerTest, CancelRestoresWhatWasStoredAtLoadAndTheLoginChoice)
{
    installDefaults();
    // With Record's entry gone at opening, Cancel has to remove what is typed later and not put a
    // default in its place.
    UserDefaults::removeObject(HotKeyController::recordPauseKey);
    UserDefaults::setObject(FederatedLoginCache::stayLoggedInKey, true);
    HotKeyConfigurationViewController* settings = openSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->stayLoggedInCheckBox()->isChecked());
    press(settings->stopShortcutView(), Qt::Key_D);
    press(settings->recordShortcutView(), Qt::Key_E);
    settings->stayLoggedInCheckBox()->click();
    // The fallback is the opposite of the expected value, here and after Cancel, so a missing
    // entry cannot pass for a stored one.
    EXPECT_FALSE(UserDefaults::boolForKey(FederatedLoginCache::stayLoggedInKey, true));
    // Changes are written as they are made, before OK, which is why Cancel has something to undo.
    EXPECT_EQ(stored(HotKeyController::stopKey), KeyboardShortcut(2, 0x120000));
    screenshot(settings, QStringLiteral("shortcuts-changed"));

    button(settings, QDialogButtonBox::Cancel)->click();
    EXPECT_FALSE(sheetOpen());
    // Stop goes back from D, code 2, to S, code 1.
    EXPECT_EQ(stored(HotKeyController::stopKey), KeyboardShortcut(1, 0x120000));
    EXPECT_FALSE(UserDefaults::object(HotKeyController::recordPauseKey).isValid()) << "empty at load, empty again";
    EXPECT_TRUE(UserDefaults::boolForKey(FederatedLoginCache::stayLoggedInKey, false));
}

TEST_F(HotKeyControllerTest, RefusedKeysLeaveTheControlAsItWasWithAReason)
{
    installDefaults();
    GlobalShortcutMonitor otherProgram;
    // The other program takes Ctrl+Alt+K: code 40 with 0x100000 for Ctrl and 0x80000 for Alt. It
    // must hold the key before the sheet is asked to accept it.
    ASSERT_TRUE(otherProgram.registerShortcut(KeyboardShortcut(40, 0x180000), [] {}));
    HotKeyConfigurationViewController* settings = openSettings();
    ASSERT_NE(settings, nullptr);
    struct Refusal {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* reason;
    };
    // The two reasons differ: Ctrl+F21 is not accepted as a shortcut at all, while Ctrl+Alt+K
    // would be if the other monitor did not hold it.
    const Refusal refusals[] = {
        {Qt::Key_F21, Qt::ControlModifier, "cannot be used as a shortcut"},
        {Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, "is already used by another program"},
    };
    for (const Refusal& refusal : refusals) {
        press(settings->stopShortcutView(), refusal.key, refusal.modifiers);
        EXPECT_TRUE(settings->refusalLabel()->text().contains(QLatin1String(refusal.reason)))
            << settings->refusalLabel()->text().toStdString();
        screenshot(settings, QStringLiteral("shortcuts-refused"));
        // Both the control and the stored value must still be Ctrl+Shift+S, so a refusal is seen
        // to happen before anything is written.
        EXPECT_EQ(settings->stopShortcutView()->shortcutValue(), KeyboardShortcut(1, 0x120000));
        EXPECT_EQ(stored(HotKeyController::stopKey), KeyboardShortcut(1, 0x120000));
    }
    // Ctrl+K shares its key with the grabbed Ctrl+Alt+K and differs in the modifiers alone, so it
    // is free, and is stored as 0x100000.
    press(settings->stopShortcutView(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(settings->refusalLabel()->text().isEmpty()) << "a good key clears the reason";
    EXPECT_EQ(stored(HotKeyController::stopKey), KeyboardShortcut(40, 0x100000));
    button(settings, QDialogButtonBox::Ok)->click();
}

TEST_F(HotKeyControllerTest, OnlyAChangeIsCountedAsChangedShortcuts)
{
    installDefaults();
    // Events are counted from the files in the queue directory, so the test is skipped where usage
    // data is off or has no such directory.
    const QString queue = RevulyticsHelper::shared().revulyticsInstance()->queueDirectory();
    if (!RevulyticsHelper::shared().sendData() || queue.isEmpty())
        GTEST_SKIP() << "usage data is not queued in this build";
    const auto changedEvents = [&queue] {
        int count = 0;
        for (QDirIterator files(queue, QDir::Files); files.hasNext();) {
            QFile file(files.next());
            // The bool adds 0 or 1, so this counts files that hold the text: two events in one
            // file would count once.
            count += file.open(QIODevice::ReadOnly) && file.readAll().contains("Hotkeys changed");
        }
        return count;
    };
    // Other queued files may exist already, so the counts below are taken relative to this one.
    const int before = changedEvents();
    struct Visit {
        std::optional<Qt::Key> typed;
        int counted;
    };
    // The rows run in order and the counts add up across them. OK without typing gives 0, typing
    // the stored S again still gives 0, and changing S to D gives 1.
    for (const Visit& visit : {Visit{std::nullopt, 0}, Visit{Qt::Key_S, 0}, Visit{Qt::Key_D, 1}}) {
        HotKeyConfigurationViewController* settings = openSettings();
        ASSERT_NE(settings, nullptr);
        if (visit.typed)
            press(settings->stopShortcutView(), *visit.typed);
        button(settings, QDialogButtonBox::Ok)->click();
        ASSERT_FALSE(sheetOpen());
        EXPECT_EQ(changedEvents() - before, visit.counted);
    }
}


// The question open over a window, and the answer that leaves that window in
// place. A question that runs its own loop (the quit alert) is answered from
// within it; one that comes by itself (the recovery question) needs no asking.
struct OpenQuestion {
    // Becomes the last part of the test's name, so it has to be unique and made of letters and
    // digits.
    const char* name;
    // Brings up the window that will ask; it must be the current one afterwards, because the test
    // remembers it as the asking window.
    std::function<void()> showWindow;
    std::function<void()> ask;
    // Must close the question without replacing the window under it, or the test's last check on
    // that window fails.
    std::function<void(QDialog*)> answer;
};

std::function<void(QDialog*)> clickButton(int button)
{
    // The index is the button's place in alertButtons(), so reordering an alert's buttons changes
    // which answer the table below gives.
    return [button](QDialog* alert) { qobject_cast<TavrinAlert*>(alert)->alertButtons().at(button)->click(); };
}

// What a recorder killed while recording leaves: its movie, and a session
// naming it.
void leaveACrashedRecording()
{
    // The movie is an empty file: opening it for writing creates it, and the temporary QFile
    // closes it at the end of the statement.
    const QString movie = FilePaths::capturingDirectory() + QStringLiteral("/crashed.mp4");
    QDir().mkpath(FilePaths::capturingDirectory());
    ASSERT_TRUE(QFile(movie).open(QIODevice::WriteOnly));
    auto crashed = TavrinPresentation::create();
    crashed->addFile(TavrinFile::create(movie, TavrinFileTypeScreen, 0));
    const QUrl session = *FilePaths::recordingSessionUrl();
    // The session's folder may not exist yet in the fresh root, and opening a file for writing
    // does not create folders.
    QDir().mkpath(QFileInfo(session.toLocalFile()).path());
    ASSERT_TRUE(PresentationInfoPlistSerializer::writePresentationInfo(*crashed, session));
    ASSERT_TRUE(RecordingPlistSerializer::writeRecording(*crashed, session));
}

// One row for each kind of question, with its own way of opening it. Those answered by
// clickButton() must be alerts, since it casts to TavrinAlert without a check; the progress sheet
// is dismissed through its content controller instead.
const OpenQuestion openQuestions[] = {
    {"QuitAlertWhileRecording",
     [] { WindowManager::sharedManager().showPersistentRecorder(TavrinPresentation::create()); },
     [] { AppDelegate::shared().applicationShouldTerminate(); }, clickButton(0)},
    {"DiscardQuestion", [] { WindowManager::sharedManager().showPostRecorder(TavrinPresentation::create()); },
     [] { currentContent<PostRecorderViewController>()->discard(); }, clickButton(0)},
    // The next start's pre-recorder asks; Discard leaves it in place.
    {"RecoveryQuestion",
     [] {
         // The order matters: the session must be on disk and the flag cleared before the
         // pre-recorder is shown, because the flag is static and an earlier check in this process
         // may have set it.
         leaveACrashedRecording();
         DisasterRecoveryController::hasCheckedStatus = false;
         WindowManager::sharedManager().showPreRecorder();
     },
     [] {}, clickButton(1)},
    // Submit asks before it hands over: nothing of this recording would be left.
    {"SubmitQuestion",
     [] {
         // The presenter is kept in a shared object that outlives the test, so the fixture's
         // TearDown() logs it out again.
         LoginManager::shared().setLoggedInPresenter(Presenter::create("ada", "Ada L.", "ada@example.com", "code"));
         auto presentation = TavrinPresentation::create();
         presentation->setTitle(QStringLiteral("Lecture 1"));
         presentation->setProfileId(QStringLiteral("profile-1"));
         WindowManager::sharedManager().showPostRecorder(presentation);
     },
     [] { currentContent<PostRecorderViewController>()->submit(); }, clickButton(0)},
    // The sheet a hand-over shows until the service has answered.
    {"ProgressSheet", [] { WindowManager::sharedManager().showPostRecorder(TavrinPresentation::create()); },
     [] {
         // The sheet is opened by its segue alone, so no hand-over has to be started and no
         // service has to answer.
         auto* review = currentContent<PostRecorderViewController>();
         review->performSegue(QStringLiteral("progressSegue"), review);
     },
     [](QDialog* sheet) { qobject_cast<Sheet*>(sheet)->contentController()->dismiss(); }},
};

// Runs one test for each row of openQuestions on the same private display, and adds the search for
// the open question and the logout that the submit row needs.
class HotKeysUnderQuestions : public HotKeyControllerTest, public ::testing::WithParamInterface<OpenQuestion> {
protected:
    // The windows are destroyed first, so none is left to react when the presenter is cleared.
    void TearDown() override
    {
        HotKeyControllerTest::TearDown();
        LoginManager::shared().setLoggedInPresenter(nullptr);
    }

    // The alert or sheet that waits for its answer.
    static QDialog* shownQuestion()
    {
        // Main windows are top-level too, so the search is narrowed to visible dialogs that are
        // alerts or sheets.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(window);
            if (dialog && dialog->isVisible() && (qobject_cast<TavrinAlert*>(dialog) || qobject_cast<Sheet*>(dialog)))
                return dialog;
        }
        return nullptr;
    }
};

// Neither key acts while a question waits: Record would start a recording
// over it, Stop would replace the window that asked. Answered, the keys act
// again.
TEST_P(HotKeysUnderQuestions, NeitherKeyActsUntilTheQuestionIsAnswered)
{
    installDefaults();
    const OpenQuestion& question = GetParam();
    question.showWindow();
    WindowController* asking = WindowManager::sharedManager().currentWindowController();
    // Turns null if the window is destroyed, which the raw pointer would not show; that one is
    // used for comparison alone.
    const QPointer<WindowController> askingWindow(asking);
    bool answered = false;
    // Queued before ask(), because an alert may keep ask() from returning until it is answered. If
    // ask() returns at once, the timer fires in the wait further down.
    QTimer::singleShot(0, [&] {
        QDialog* open = nullptr;
        processEventsUntil([&] { return (open = shownQuestion()) != nullptr; }, 8000);
        // Set before the assertion, which leaves this lambda alone: if no question came, the wait
        // outside ends at once and the failure reported is the missing question.
        answered = true;
        ASSERT_NE(open, nullptr);
        // Both keys are sent while the question is open, and the 500 ms give either one time to
        // switch the window before the check.
        type("ctrl+shift+r");
        type("ctrl+shift+s");
        processEventsUntil([] { return false; }, 500);
        EXPECT_EQ(WindowManager::sharedManager().currentWindowController(), asking);
        question.answer(open);
    });
    question.ask();
    // Waits for the answer and for the question to disappear, since a key pressed while it is
    // still visible would be ignored.
    ASSERT_TRUE(processEventsUntil([&] { return answered && shownQuestion() == nullptr; }));
    EXPECT_TRUE(askingWindow) << "the window that asked is still there";

    // A fresh pre-recorder gives Record something to act on, and 600 ms take it past its
    // half-second guard. The key was never unbound, so a press is enough to show that it works
    // again.
    WindowManager::sharedManager().showPreRecorder();
    processEventsUntil([] { return false; }, 600);
    type("ctrl+shift+r");
    EXPECT_TRUE(processEventsUntil([] { return currentContent<PersistentRecorderViewController>() != nullptr; }));
}

// Names the tests by their question and not by number, so a failure says which one let a key
// through.
INSTANTIATE_TEST_SUITE_P(Questions, HotKeysUnderQuestions, ::testing::ValuesIn(openQuestions),
                         [](const auto& info) { return std::string(info.param.name); });

// The settings unbind both keys; their window replaced under them (a test
// recording that ends by itself) binds them again, as Cancel would.
TEST_F(HotKeyControllerTest, SettingsWhoseWindowIsReplacedBindTheKeysAgain)
{
    installDefaults();
    GlobalShortcutMonitor otherProgram;
    const KeyboardShortcut record(15, 0x120000);
    ASSERT_NE(openSettings(), nullptr);
    // Shows that the sheet released the key; otherwise the check after the switch would pass
    // without anything having been bound again.
    EXPECT_TRUE(otherProgram.isAvailable(record));
    WindowManager::sharedManager().showPostRecorder(TavrinPresentation::create());
    ASSERT_TRUE(processEventsUntil([] { return currentContent<PostRecorderViewController>() != nullptr; }));
    // As the application's own loop would, once the switch is done.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The old window's pending deletion has just been carried out, so the key can be checked
    // without the settings view still holding it unbound.
    processEventsUntil([] { return false; }, 200);
    EXPECT_FALSE(otherProgram.isAvailable(record)) << "bound again";

    // The grab alone does not show that the action is attached, so the key is also pressed on a
    // pre-recorder that is past its guard.
    WindowManager::sharedManager().showPreRecorder();
    processEventsUntil([] { return false; }, 600);
    type("ctrl+shift+r");
    EXPECT_TRUE(processEventsUntil([] { return currentContent<PersistentRecorderViewController>() != nullptr; }));
}

} // namespace
