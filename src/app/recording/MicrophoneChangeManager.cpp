#include "MicrophoneChangeManager.h"

#include "MicrophoneChangedManagerDelegate.h"
#include "PulseAudioConnection.h"

#include <QCoreApplication>

namespace {

constexpr int s_pollMilliseconds = 1000;

} // namespace

MicrophoneChangeManager::MicrophoneChangeManager()
    : m_known(microphones().value_or(QSet<QString>()))
{
    connect(&m_poll, &QTimer::timeout, this, &MicrophoneChangeManager::checkDevices);
    if (QCoreApplication::instance() != nullptr)
        m_poll.start(s_pollMilliseconds);
}

// None while no sound server answers: a server that went away has not taken the microphones
// with it, and one that comes back brings them again.
std::optional<QSet<QString>> MicrophoneChangeManager::microphones()
{
    const auto sources = QVXCapture::PulseAudioConnection::shared().knownSources();
    if (!sources)
        return std::nullopt;
    QSet<QString> names;
    for (const auto& source : *sources) {
        if (!source.isMonitor)
            names.insert(QString::fromStdString(source.name));
    }
    return names;
}

void MicrophoneChangeManager::checkDevices()
{
    const std::optional<QSet<QString>> now = microphones();
    if (!now)
        return;
    const QSet<QString> added = *now - m_known;
    const QSet<QString> removed = m_known - *now;
    m_known = *now;
    if (m_delegate == nullptr)
        return;
    for (const QString& device : added)
        m_delegate->microphoneAdded(device);
    for (const QString& device : removed)
        m_delegate->microphoneRemoved(device);
}
