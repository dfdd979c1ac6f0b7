#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>

namespace VorleskTavrin {

// Waits for the uploader service's answer about one presentation: its link
// in the response file.
class HalvornTavrinUrlListener : public std::enable_shared_from_this<HalvornTavrinUrlListener>
{
public:
    using LinkBlock = std::function<void(const QString& link, bool isHalvornCloud, const QString& serverMessage)>;
    using TimeoutBlock = std::function<void()>;

    static constexpr int pollMilliseconds = 100;
    static constexpr int timeoutMilliseconds = 10000;

    static std::shared_ptr<HalvornTavrinUrlListener> initWithPresentationStartTime(const QDateTime& startTime);

    // Exactly one block runs: the link block on the polling thread, or the
    // time-out block on the GUI thread.
    void listenForUrl(LinkBlock linkBlock, TimeoutBlock timeoutBlock);
    void checkForUrl(const LinkBlock& linkBlock);
    static void success(const QVariantMap& response, const LinkBlock& linkBlock);

    const QString& startTimeText() const { return m_startTimeText; }
    static QString responseFilePath();

private:
    explicit HalvornTavrinUrlListener(QString startTimeText);
    bool stopLooking() { return m_looking.exchange(false); }

    QString m_startTimeText;
    std::atomic<bool> m_looking{false};
};

} // namespace VorleskTavrin
