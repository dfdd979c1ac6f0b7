#include "DevServerProcess.h"

#include "HelperProcess.h"
#include "QVXRESTTransfer.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

#include <csignal>

DevServerProcess::DevServerProcess(const QStringList& extraArguments)
    : m_https(!extraArguments.contains(QStringLiteral("--http")))
{
    QStringList arguments{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--state"), m_state.path(),
                          QStringLiteral("--seed"), QStringLiteral(TAVRIN_DEVSERVER_SEED)};
    arguments += extraArguments;
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    endWithTestProgram(m_process);
    m_process.start(QStringLiteral(TAVRIN_DEVSERVER_PROGRAM), arguments);
    static const QRegularExpression listening(QStringLiteral("listening on https?://[^:]+:(\\d+)"));
    QByteArray output;
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired() && m_process.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
        output += m_process.readAllStandardOutput();
        const auto match = listening.match(QString::fromUtf8(output));
        if (match.hasMatch()) {
            m_port = match.captured(1).toInt();
            return;
        }
    }
}

DevServerProcess::~DevServerProcess()
{
    // A held process would not see the request to end until the kill.
    resume();
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished();
}

void DevServerProcess::suspend()
{
    if (m_process.state() == QProcess::Running && ::kill(pid_t(m_process.processId()), SIGSTOP) == 0)
        m_suspended = true;
}

void DevServerProcess::resume()
{
    if (m_suspended && ::kill(pid_t(m_process.processId()), SIGCONT) == 0)
        m_suspended = false;
}

QString DevServerProcess::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QString DevServerProcess::certificatePath() const
{
    return m_state.filePath(QStringLiteral("cert.pem"));
}

bool DevServerProcess::control(const QByteArray& json) const
{
    QVXRESTTransfer::Request request;
    request.url = QStringLiteral("%1://%2/__control").arg(m_https ? "https" : "http", address()).toUtf8();
    request.post = true;
    request.body = json;
    request.headers = {"Content-Type: application/json"};
    request.certificateAuthorityFile = certificatePath();
    const auto result = QVXRESTTransfer::perform(request);
    return result.outcome == QVXRESTTransfer::Outcome::Answered && result.httpStatus == 200;
}
