#pragma once

#include "AnalyticsKit.h"

#include <QString>

#include <memory>
#include <optional>

// Owns the analytics kit, decides once per run whether the user allows usage
// data to be sent, and counts pauses. Every send, here or by a window, happens
// only when sendData is set and the kit exists.
class RevulyticsHelper
{
public:
    enum class Category { Recording, Hardware, BatchUpload };
    static QString categoryText(Category category);

    static RevulyticsHelper& shared();
    RevulyticsHelper();

    // Off when "sendUsageData" says false: in portable mode the text of the
    // portable configuration's element, otherwise the Boolean of "Uploader.plist".
    static bool shouldTrackEvents();
    // The edition reported for a build number: development, portable,
    // hosted (browser login) or self-hosted.
    static QString productEdition(const QString& buildNumber);

    AnalyticsKit* revulyticsInstance() const { return m_revulyticsInstance.get(); }
    bool sendData() const { return m_sendData; }
    int numberOfPauses = 0;
    bool micsTracked = false;

    void setup();
    void trackEvent(std::optional<Category> category, const QString& eventName, const QString& value);
    // An event that carries nothing but its name.
    void trackEvent(const QString& eventName);
    void trackPauseEvent();
    void trackNumberOfMics();

private:
    bool maySend() const { return m_sendData && m_revulyticsInstance; }

    std::unique_ptr<AnalyticsKit> m_revulyticsInstance;
    const bool m_sendData;
};
