/*
 * Runs the listener against a real response file: a test writes a property list where the service
 * would put it, listens, and checks which block ran and with what. The start time pairs an answer
 * with a listener, so the tests vary it by one second, or keep it right and change who owns the
 * file. listen() waits while a block fills a Heard, and the checks read that afterwards.
 */
#include "AnotherUser.h"
#include "FilePaths.h"
#include "HalvornTavrinUrlListener.h"
#include "PropertyList.h"
#include "ScratchFolder.h"
#include "TestApplication.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <sys/stat.h>

using namespace VorleskTavrin;

namespace {
// Given in UTC, so its text is the same in whatever time zone the tests run.
const QDateTime startTime(QDate(2026, 12, 17), QTime(5, 0, 0), Qt::UTC);

// What the blocks reported. The link block runs on the polling thread while the test waits on its
// own, so the counters are atomic. The plain fields are written before links goes up, so they are
// complete once the waiting side sees the count.
struct Heard {
    std::atomic<int> links{0};
    std::atomic<int> timeouts{0};
    QString link;
    bool cloud = false;
    QString message;
};

class HalvornTavrinUrlListenerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestApplication::ensure();
        QDir().mkpath(FilePaths::controllerDirectory());
    }

    static QByteArray answer(const QByteArray& body)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body + "</dict></plist>\n";
    }

    // The response file exactly as the service writes it: its values as text.
    static void respond(const QByteArray& body)
    {
        QFile file(HalvornTavrinUrlListener::responseFilePath());
        file.open(QIODevice::WriteOnly);
        file.write(answer(body));
    }

    // Returns once either block has run. The 15 seconds allowed exceed the listener's own 10, so a
    // time-out is heard too. The blocks keep a reference to heard, which must outlive the
    // listening.
    static void listen(Heard& heard)
    {
        const auto listener = HalvornTavrinUrlListener::initWithPresentationStartTime(startTime);
        // This is the very text the answers carry as presentationStartTime; a change of format
        // would stop them from matching.
        EXPECT_EQ(listener->startTimeText(), QStringLiteral("2026-12-17 05:00:00 +0000"));
        listener->listenForUrl(
            [&heard](const QString& link, bool cloud, const QString& message) {
                heard.link = link;
                heard.cloud = cloud;
                heard.message = message;
                ++heard.links;
            },
            [&heard] { ++heard.timeouts; });
        TestApplication::waitFor([&] { return heard.links + heard.timeouts > 0; }, 15000);
    }

    // Constructed before SetUp runs, and anew for each test.
    ScratchFolder m_scratch;
};
} // namespace

TEST_F(HalvornTavrinUrlListenerTest, AMatchingAnswerGivesTheLinkAndIsDeleted)
{
    respond("<key>presentationStartTime</key><string>2026-12-17 05:00:00 +0000</string>"
            "<key>presentationUrl</key><string>https://t.example/p/1</string>"
            "<key>isHalvornCloud</key><string>TRUE</string>");
    Heard heard;
    listen(heard);
    EXPECT_EQ(heard.links, 1);
    EXPECT_EQ(heard.timeouts, 0);
    EXPECT_EQ(heard.link, QStringLiteral("https://t.example/p/1"));
    EXPECT_TRUE(heard.cloud);
    // With no err dictionary in the answer the message is null, not merely empty.
    EXPECT_TRUE(heard.message.isNull());
    EXPECT_FALSE(QFileInfo::exists(HalvornTavrinUrlListener::responseFilePath()));
}

TEST_F(HalvornTavrinUrlListenerTest, TheServersMessageComesWithCode166Only)
{
    const struct {
        QByteArray err;
        QString message;
    } cases[] = {
        {"<key>code</key><string>166</string><key>msg</key><string>Held for review</string>", QStringLiteral("Held for review")},
        {"<key>code</key><integer>166</integer><key>msg</key><string>Held</string>", QStringLiteral("Held")},
        {"<key>code</key><string>165</string><key>msg</key><string>Other</string>", QString()},
    };
    // The code 166 counts as text and as an integer alike, while 165 leaves the message empty.
    // None of these answers has a presentationUrl, so the link is empty too, yet the link block
    // still runs.
    for (const auto& c : cases) {
        respond("<key>presentationStartTime</key><string>2026-12-17 05:00:00 +0000</string>"
                "<key>isHalvornCloud</key><string>false</string><key>err</key><dict>" + c.err + "</dict>");
        Heard heard;
        listen(heard);
        EXPECT_EQ(heard.links, 1);
        EXPECT_EQ(heard.link, QStringLiteral(""));
        EXPECT_FALSE(heard.cloud);
        EXPECT_EQ(heard.message, c.message);
    }
}

TEST_F(HalvornTavrinUrlListenerTest, AnotherPresentationsAnswerIsLeftAloneUntilTheTimeOut)
{
    // One second later than the listener's start time is enough to make it another presentation's
    // answer. This test therefore lasts the full 10 seconds.
    respond("<key>presentationStartTime</key><string>2026-12-17 05:00:01 +0000</string>"
            "<key>presentationUrl</key><string>https://t.example/p/2</string>");
    Heard heard;
    listen(heard);
    EXPECT_EQ(heard.links, 0);
    EXPECT_EQ(heard.timeouts, 1);
    EXPECT_TRUE(QFileInfo::exists(HalvornTavrinUrlListener::responseFilePath()));
}

// A member of the recording group may put files into the Controller folder:
// an answer another user planted there is passed over, and the service's own,
// written a little later, gives the link.
TEST_F(HalvornTavrinUrlListenerTest, AnAnswerAnotherUserPlantedIsPassedOverForTheServicesOwn)
{
    SKIP_UNLESS_ANOTHER_USER_CAN_ACT();
    const QByteArray start = "<key>presentationStartTime</key><string>2026-12-17 05:00:00 +0000</string>";
    const QString path = HalvornTavrinUrlListener::responseFilePath();
    // Reachable for the other user, as the group makes the folder for a member.
    ::chmod(QFile::encodeName(m_scratch.path()).constData(), 0711);
    ::chmod(QFile::encodeName(FilePaths::controllerDirectory()).constData(), 0777);
    // The planted answer carries the right start time, so only the user who owns the file sets it
    // apart from the service's own.
    ASSERT_TRUE(AnotherUser::writeFile(path, answer(start + "<key>presentationUrl</key><string>file:///home</string>")));
    // Waits 5 polls of 100 ms, so the listener meets the planted file first. That file is removed
    // before the new one is written, because writing into an existing file would leave its owner
    // unchanged.
    std::thread service([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * HalvornTavrinUrlListener::pollMilliseconds));
        QFile::remove(path);
        respond(start + "<key>presentationUrl</key><string>https://t.example/p/3</string>");
    });
    Heard heard;
    listen(heard);
    // The thread uses path and start by reference, so it must end before they do.
    service.join();
    EXPECT_EQ(heard.links, 1);
    EXPECT_EQ(heard.link, QStringLiteral("https://t.example/p/3"));
}
