/*
 * Checks the login address cache against a scripted service and a scratch folder. The first lookup
 * fills the file, later ones answer from it, and removal makes the next lookup ask the service
 * again. The order matters, because each lookup answered from the file also starts a refresh that
 * may rewrite it.
 */
#include "MainThread.h"
#include "Preferences.h"
#include "PropertyList.h"
#include "ScratchFolder.h"
#include "ScriptedUploaderService.h"
#include "UploaderProxy.h"

#include <QThread>

#include <gtest/gtest.h>

using namespace VorleskTavrin;

TEST(PluginPreferences, TheLoginAddressIsCachedInTheFolderItMakes)
{
    ScratchFolder scratch;
    ScriptedUploaderService service;
    service.setReply(QStringLiteral("isConnected"), {true});
    service.setReply(QStringLiteral("loginUrl"), {QStringLiteral("https://t.example/login")});
    service.start();
    UploaderProxy proxy(service.socketPath());

    EXPECT_EQ(Preferences::halvornLoginUrl(&proxy), QStringLiteral("https://t.example/login"));
    EXPECT_EQ(Preferences::prefsFilePath(),
              scratch.path() + QStringLiteral("/halvorn-recorder/PluginFiles/pluginPreferences.plist"));
    EXPECT_EQ(PropertyList::readDictionary(Preferences::prefsFilePath())->value(QStringLiteral("halvornLoginUrl")),
              QStringLiteral("https://t.example/login"));
    EXPECT_FALSE(Preferences::isSelfHostedServer(&proxy));
    // That answer came from the store; its background refresh must not land after the change below.
    MainThread::waitForBackgroundWork(-1);

    // A stored empty address answers at once, whatever the service says.
    Preferences::saveHalvornLoginUrl(QString());
    // With replies held back, the expected answer can only come from the file.
    service.holdReplies();
    EXPECT_TRUE(Preferences::isSelfHostedServer(&proxy));
    service.release();
    // The background refresh stores the service's answer again.
    const auto stored = [] {
        return PropertyList::readDictionary(Preferences::prefsFilePath())->value(QStringLiteral("halvornLoginUrl")).toString();
    };
    // The refresh runs in the background, so the file is polled up to 100 times, 50 ms apart,
    // about five seconds in all.
    for (int attempt = 0; attempt < 100 && stored().isEmpty(); ++attempt)
        QThread::msleep(50);
    EXPECT_EQ(stored(), QStringLiteral("https://t.example/login"));

    Preferences::removeHalvornLoginUrl();
    service.setReply(QStringLiteral("isConnected"), {false});
    // With the entry gone the service is asked, and its "not connected" ends the lookup before
    // anything is saved.
    EXPECT_TRUE(Preferences::halvornLoginUrl(&proxy).isNull()) << "not connected: nothing known, nothing stored";
    EXPECT_FALSE(PropertyList::readDictionary(Preferences::prefsFilePath())->contains(QStringLiteral("halvornLoginUrl")));
}
