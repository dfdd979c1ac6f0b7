/*
 * Polls the server's response file until it holds the answer for one presentation, recognised by
 * its start time, then passes on the link, the cloud flag and any message. A timer limits the
 * wait. Both ends go through stopLooking(), and a block runs only where that returns true. The
 * timer and the polling loop each hold a shared pointer, so the listener lives on even if its
 * caller lets go of it; the link block runs on the polling loop's thread.
 */
#include "HalvornTavrinUrlListener.h"

#include "MainThread.h"
#include "ServerResponseFile.h"
#include "TavrinPluginXmlDataContext.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <QTimer>

namespace VorleskTavrin {
namespace {
// The service writes the server's answer as text ("false", "166"); older
// services wrote numbers and Booleans. Both mean the same.
bool booleanValue(const QVariant& value)
{
    // "TRUE" counts as true, "1" does not; a missing value or one of another type is false.
    if (value.typeId() == QMetaType::QString)
        return value.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    return value.typeId() == QMetaType::Bool ? value.toBool() : false;
}

std::optional<qint64> integerValue(const QVariant& value)
{
    // Text such as " 166 " gives 166, while "abc" or a missing value gives no number, which equals
    // no code.
    bool ok = false;
    const qint64 number = value.typeId() == QMetaType::QString ? value.toString().trimmed().toLongLong(&ok)
                                                               : value.toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

constexpr qint64 serverMessageCode = 166;
} // namespace

HalvornTavrinUrlListener::HalvornTavrinUrlListener(QString startTimeText) : m_startTimeText(std::move(startTimeText)) {}

std::shared_ptr<HalvornTavrinUrlListener> HalvornTavrinUrlListener::initWithPresentationStartTime(const QDateTime& startTime)
{
    return std::shared_ptr<HalvornTavrinUrlListener>(
        new HalvornTavrinUrlListener(TavrinPluginXmlDataContext::startTimeText(startTime)));
}

QString HalvornTavrinUrlListener::responseFilePath()
{
    return ServerResponseFile::path();
}

void HalvornTavrinUrlListener::listenForUrl(LinkBlock linkBlock, TimeoutBlock timeoutBlock)
{
    // Must be set before the loop starts, or its first test would end it.
    m_looking = true;
    std::shared_ptr<HalvornTavrinUrlListener> self = shared_from_this();
    // A single-shot timer needs a thread with an event loop, so it is started from the main
    // thread.
    MainThread::post([self, timeoutBlock = std::move(timeoutBlock)] {
        QTimer::singleShot(timeoutMilliseconds, QCoreApplication::instance(), [self, timeoutBlock] {
            if (self->stopLooking())
                timeoutBlock();
        });
    });
    MainThread::runInBackground([self, linkBlock = std::move(linkBlock)] {
        while (self->m_looking) {
            self->checkForUrl(linkBlock);
            QThread::msleep(pollMilliseconds);
        }
    });
}

void HalvornTavrinUrlListener::checkForUrl(const LinkBlock& linkBlock)
{
    const std::optional<QVariantMap> response = ServerResponseFile::read();
    // A file left by another presentation has a different start time; it is ignored and polling
    // goes on.
    if (!response || response->value(QStringLiteral("presentationStartTime")).toString() != m_startTimeText)
        return;
    if (stopLooking())
        success(*response, linkBlock);
}

void HalvornTavrinUrlListener::success(const QVariantMap& response, const LinkBlock& linkBlock)
{
    QString link = response.value(QStringLiteral("presentationUrl")).toString();
    const bool isHalvornCloud = booleanValue(response.value(QStringLiteral("isHalvornCloud")));
    QString message;
    if (link.isEmpty()) {
        link = QStringLiteral("");
        const QVariantMap error = response.value(QStringLiteral("err")).toMap();
        // The message is passed on for this code alone; other errors reach the host as a missing
        // link without a text.
        if (integerValue(error.value(QStringLiteral("code"))) == serverMessageCode)
            message = error.value(QStringLiteral("msg")).toString();
    }
    // Gone before the host hears of the link: a host may end right then.
    QFile::remove(responseFilePath());
    linkBlock(link, isHalvornCloud, message);
}

} // namespace VorleskTavrin
