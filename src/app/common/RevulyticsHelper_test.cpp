/*
 * Tests the analytics helper and its kit by reading back what a development server stored and what
 * is left in the kit's queue folder. An event starts as a file in that folder; once the kit has
 * been started it is posted, and the file goes when the server has taken it. Tests that depend on
 * "sendUsageData" write it before they build a helper, because the helper reads it only in its
 * constructor. The last test uses the kit alone, against an endpoint that never answers.
 */
#include "RevulyticsHelper.h"

#include "FilePaths.h"
#include "LoginTestServers.h"
#include "PropertyList.h"
#include "PulseServer.h"
#include "SilentEndpoint.h"
#include "TestApplication.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {
QString uploaderPlist()
{
    return FilePaths::controllerDirectory() + QStringLiteral("/Uploader.plist");
}

// Sets "sendUsageData" in "Uploader.plist", or removes it for an invalid value.
void setSendUsageData(const QVariant& value)
{
    // Starts from what the file already holds, so the other keys survive the rewrite; a missing
    // file counts as an empty configuration.
    QVariantMap configuration = PropertyList::readDictionary(uploaderPlist()).value_or(QVariantMap());
    if (value.isValid())
        configuration.insert(QStringLiteral("sendUsageData"), value);
    else
        configuration.remove(QStringLiteral("sendUsageData"));
    // The folder may not exist yet, and writing the file does not get a check of its own here.
    QDir().mkpath(FilePaths::controllerDirectory());
    PropertyList::write(uploaderPlist(), configuration);
}

// The events the development server received, one JSON object each.
QList<QJsonObject> receivedEvents(const DevServerProcess& server)
{
    QList<QJsonObject> events;
    const QDir folder(server.statePath() + QStringLiteral("/analytics"));
    // Sorted by name so that the order is fixed; the tests that pick events by index rely on it.
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        file.open(QIODevice::ReadOnly);
        events << QJsonDocument::fromJson(file.readAll()).object();
    }
    return events;
}

// Gives each test its own set of servers, which live as long as the test's fixture object.
class AnalyticsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testApplication();
        // A fatal failure in SetUp() keeps the test body from running without its servers.
        ASSERT_TRUE(m_servers.isRunning());
    }

    LoginTestServers m_servers;
};
} // namespace

TEST_F(AnalyticsTest, SendingFollowsTheUploaderConfigurationsBoolean)
{
    // Only the Boolean false turns sending off. The string "false" and the number 0 have the wrong
    // type and count as no answer, and the invalid QVariant stands for a removed key.
    const std::pair<QVariant, bool> cases[] = {
        {QVariant(), true}, {QVariant(true), true}, {QVariant(false), false}, {QVariant(QStringLiteral("false")), true},
        {QVariant(0), true},
    };
    for (const auto& [value, expected] : cases) {
        setSendUsageData(value);
        EXPECT_EQ(RevulyticsHelper::shouldTrackEvents(), expected) << value.toString().toStdString();
    }
    // Removes the whole file, which takes a different path from a file that merely lacks the key.
    QFile::remove(uploaderPlist());
    EXPECT_TRUE(RevulyticsHelper::shouldTrackEvents()) << "no configuration at all";
}

TEST_F(AnalyticsTest, EditionFollowsTheBuildAndTheServersLogin)
{
    EXPECT_EQ(RevulyticsHelper::productEdition(QStringLiteral("1")), QStringLiteral("Development"));
    EXPECT_EQ(RevulyticsHelper::productEdition(QStringLiteral("4711")), QStringLiteral("Self Hosted"));
    // Switches the running server to browser login, so the same build number 4711 changes from
    // Self Hosted to Hosted.
    ASSERT_TRUE(m_servers.server().control(R"({"loginType":"browser"})"));
    EXPECT_EQ(RevulyticsHelper::productEdition(QStringLiteral("4711")), QStringLiteral("Hosted"));
    // The build number is looked at before the login, so the server's new setting makes no
    // difference here.
    EXPECT_EQ(RevulyticsHelper::productEdition(QStringLiteral("1")), QStringLiteral("Development"));
    // Building a helper runs setup(), which passes the edition for the program's own build number
    // to the kit.
    EXPECT_EQ(RevulyticsHelper().revulyticsInstance()->productEdition(), QStringLiteral("Development"))
        << "a developer's build";
}

TEST_F(AnalyticsTest, EventsReachTheCallHomeAddressWhileTheKitRuns)
{
    setSendUsageData(true);
    RevulyticsHelper helper;
    ASSERT_TRUE(helper.sendData());
    AnalyticsKit& kit = *helper.revulyticsInstance();
    helper.trackEvent(RevulyticsHelper::Category::Hardware, QStringLiteral("Webcam name"), QStringLiteral("Cam 1"));
    helper.numberOfPauses = 3;
    // The event was tracked before the start, so it must be waiting in the queue and not on the
    // server.
    EXPECT_TRUE(receivedEvents(m_servers.server()).isEmpty()) << "queued until the kit starts";
    kit.startWithSync(false);
    helper.trackPauseEvent();
    // Tracked through the kit directly, as a window may do, and without a category.
    kit.trackEventWithCategory(std::nullopt, QStringLiteral("Accessed help"), std::nullopt, false);
    // A stop gives up a post under way, so it waits until the kit has had every answer.
    ASSERT_TRUE(processEventsUntil([&] {
        return receivedEvents(m_servers.server()).size() == 3 && QDir(kit.queueDirectory()).isEmpty();
    }, 20000));
    kit.stopWithSync(false);
    const QList<QJsonObject> events = receivedEvents(m_servers.server());
    // The three events are expected in the order they were tracked: webcam name, pause count,
    // help.
    EXPECT_EQ(events[0].value("category").toString(), QStringLiteral("Hardware"));
    EXPECT_EQ(events[0].value("text").toString(), QStringLiteral("Cam 1"));
    EXPECT_EQ(events[0].value("productId").toString(), QStringLiteral("0123456789"));
    EXPECT_EQ(events[1].value("event").toString(), QStringLiteral("Pause count"));
    EXPECT_EQ(events[1].value("number").toDouble(), 3.0);
    // A missing category must leave the key out altogether, not send it empty.
    EXPECT_FALSE(events[2].contains(QStringLiteral("category")));
    EXPECT_EQ(helper.numberOfPauses, 0);
    EXPECT_TRUE(QDir(kit.queueDirectory()).entryList(QDir::Files).isEmpty()) << "removed once the server took them";
}

TEST_F(AnalyticsTest, OptedOutNothingIsSentNotEvenWhatWasQueuedBefore)
{
    {
        // This helper is destroyed without its kit having been started, so its event stays behind
        // in the queue folder for the next helper to find.
        setSendUsageData(true);
        RevulyticsHelper earlier;
        earlier.trackEvent(RevulyticsHelper::Category::Recording, QStringLiteral("Resolution"), QStringLiteral("1 x 1"));
    }
    setSendUsageData(false);
    RevulyticsHelper helper;
    EXPECT_FALSE(helper.sendData());
    // The one file is the earlier helper's event; opting out does not delete it.
    EXPECT_EQ(QDir(helper.revulyticsInstance()->queueDirectory()).entryList(QDir::Files).size(), 1);
    helper.trackEvent(RevulyticsHelper::Category::Recording, QStringLiteral("Resolution"), QStringLiteral("2 x 2"));
    helper.numberOfPauses = 2;
    helper.trackPauseEvent();
    EXPECT_EQ(helper.numberOfPauses, 0) << "cleared even when nothing is sent";
    // Marks the microphones as tracked but must not queue an event, which the file count below
    // would reveal.
    helper.trackNumberOfMics();
    // The recorder starts the kit only when sending is allowed, and stops it at the end whatever.
    if (helper.sendData())
        helper.revulyticsInstance()->startWithSync(false);
    helper.revulyticsInstance()->stopWithSync(false);
    // Still the single earlier event: neither the second resolution, the pause count nor the
    // microphone count was added, and the stop did not post the old one.
    EXPECT_EQ(QDir(helper.revulyticsInstance()->queueDirectory()).entryList(QDir::Files).size(), 1);
    // The server's folder may be missing or empty; both mean that nothing arrived.
    EXPECT_FALSE(QDir(m_servers.server().statePath() + QStringLiteral("/analytics")).exists() &&
                 !QDir(m_servers.server().statePath() + QStringLiteral("/analytics")).isEmpty());
}

TEST_F(AnalyticsTest, MicrophonesAreCountedOncePerRunWithoutMonitors)
{
    // Must be running before the microphones are counted, because the helper asks the sound server
    // for its sources at that moment.
    QVXCapture::testing::PulseServer pulse((processScratch().path() + QStringLiteral("/pulse")).toStdString());
    ASSERT_TRUE(pulse.isRunning());
    setSendUsageData(true);
    RevulyticsHelper helper;
    helper.revulyticsInstance()->startWithSync(false);
    helper.trackNumberOfMics();
    // The second call returns at the micsTracked check, so exactly one event is expected below.
    helper.trackNumberOfMics();
    EXPECT_TRUE(helper.micsTracked);
    ASSERT_TRUE(processEventsUntil([&] {
        return !receivedEvents(m_servers.server()).isEmpty() && QDir(helper.revulyticsInstance()->queueDirectory()).isEmpty();
    }, 20000));
    helper.revulyticsInstance()->stopWithSync(false);
    const QList<QJsonObject> events = receivedEvents(m_servers.server());
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].value("event").toString(), QStringLiteral("Microphone count"));
    EXPECT_EQ(events[0].value("number").toDouble(), 1.0) << "the virtual microphone; the speakers' monitors do not count";
}

// A stop at the end of the program never waits for the network: the post to
// a server that took the connection and never answers is given up at once
// (well inside the post's own 10-s limit), and its event waits for the next run.
TEST_F(AnalyticsTest, StopWithoutSyncGivesUpAPostToAServerThatNeverAnswers)
{
    // Accepts a connection but sends no reply, which holds the kit's post open for as long as the
    // test needs.
    SilentEndpoint endpoint;
    ASSERT_TRUE(endpoint.isListening());
    AnalyticsKit kit;
    ASSERT_EQ(kit.setFilePath(processScratch().filePath(QStringLiteral("silent"))), AnalyticsKit::kOK);
    kit.createConfigWithURL(endpoint.url(QStringLiteral("/analytics")), QStringLiteral("0123456789"),
                            QStringLiteral("1.0"), QStringLiteral("1"), false);
    kit.trackEventWithCategory(std::nullopt, QStringLiteral("Accessed help"), std::nullopt, false);
    kit.startWithSync(false);
    // Waits until the post is really under way; stopping earlier would not test giving one up.
    ASSERT_TRUE(endpoint.takeConnection(10000));
    EXPECT_FALSE(endpoint.clientHasClosed(300)) << "the post waits for an answer";

    QElapsedTimer stopping;
    stopping.start();
    kit.stopWithSync(false);
    // Half of the post's 10-s limit, so a stop that waited for the timeout would fail here.
    EXPECT_LT(stopping.elapsed(), 5000);
    EXPECT_TRUE(endpoint.clientHasClosed(0)) << "the kit let go of the connection";
    // The unanswered event keeps its file, ready to be posted by a later start.
    EXPECT_EQ(QDir(kit.queueDirectory()).entryList(QDir::Files).size(), 1);
}
