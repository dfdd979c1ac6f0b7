#include "SubmitUrlListener.h"

#include "BackgroundWork.h"
#include "PresentationXMLSerializer.h"
#include "ServerResponseFile.h"

#include <QDeadlineTimer>
#include <QThread>

namespace {
constexpr int timeoutMilliseconds = 5000;
}

std::shared_ptr<SubmitUrlListener> SubmitUrlListener::create(const QDateTime& startTime)
{
    return std::shared_ptr<SubmitUrlListener>(new SubmitUrlListener(startTime));
}

SubmitUrlListener::SubmitUrlListener(const QDateTime& startTime)
    : serverResponseFile(ServerResponseFile::path())
    , startTime(startTime)
{
}

void SubmitUrlListener::startListening()
{
    m_listenerIsRunning = true;
    BackgroundWork::start([self = shared_from_this()] { self->poll(); });
}

void SubmitUrlListener::poll()
{
    // The time-out is the loop's own deadline: one worker per listener, so
    // listeners started close together never wait for each other's threads.
    const QDeadlineTimer deadline(timeoutMilliseconds);
    while (m_listenerIsRunning && !deadline.hasExpired()) {
        if (const auto answer = tryToGetUrl()) {
            answerFound(*answer);
            break;
        }
        QThread::msleep(static_cast<unsigned long>(sleepInterval * 1000));
    }
    m_listenerIsRunning = false;
}

void SubmitUrlListener::answerFound(const QVariantMap& answer)
{
    const QVariant url = answer.value(QStringLiteral("presentationUrl"));
    const QVariant cloud = answer.value(QStringLiteral("isHalvornCloud"));
    if (url.typeId() != QMetaType::QString || cloud.typeId() != QMetaType::QString || !completion)
        return;
    completion(url.toString(), cloud.toString().toLower() == QLatin1String("true"));
}

std::optional<QVariantMap> SubmitUrlListener::tryToGetUrl() const
{
    const std::optional<QVariantMap> answer = ServerResponseFile::read();
    if (!answer)
        return std::nullopt;
    const QVariant text = answer->value(QStringLiteral("presentationStartTime"));
    if (text.typeId() != QMetaType::QString)
        return std::nullopt;
    // The service writes the time in one fixed form in UTC, which no locale
    // or time zone of ours may read differently.
    const QDateTime answered = PresentationXMLSerializer::creationDateFromText(text.toString());
    if (!answered.isValid() || std::abs(answered.msecsTo(startTime)) >= 1000)
        return std::nullopt;
    return answer;
}
