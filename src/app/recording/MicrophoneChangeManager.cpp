#include "MicrophoneChangeManager.h"

#include "MicrophoneChangedManagerDelegate.h"
#include "PulseAudioDevices.h"

#include <QCoreApplication>

namespace {

constexpr int s_pollMilliseconds = 1000;

} // namespace

MicrophoneChangeManager::MicrophoneChangeManager()
    : m_known(microphones())
{
    connect(&m_poll, &QTimer::timeout, this, &MicrophoneChangeManager::checkDevices);
    if (QCoreApplication::instance() != nullptr)
        m_poll.start(s_pollMilliseconds);
}

QSet<QString> MicrophoneChangeManager::microphones()
{
    QSet<QString> names;
    for (const auto& source : QVXCapture::PulseAudioDevices().sources()) {
        if (!source.isMonitor)
            names.insert(QString::fromStdString(source.name));
    }
    return names;
}

void MicrophoneChangeManager::checkDevices()
{
    const QSet<QString> now = microphones();
    const QSet<QString> added = now - m_known;
    const QSet<QString> removed = m_known - now;
    m_known = now;
    if (m_delegate == nullptr)
        return;
    for (const QString& device : added)
        m_delegate->microphoneAdded(device);
    for (const QString& device : removed)
        m_delegate->microphoneRemoved(device);
}
