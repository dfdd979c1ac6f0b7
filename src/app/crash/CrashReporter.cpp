/*
 * Prepares the report folder, installs the signal handler and, if allowed, queues the upload of
 * waiting reports. start() reads the identifier and the submission flag once, so both must be set
 * before it is called.
 */
#include "CrashReporter.h"

#include "BackgroundWork.h"
#include "BundleVersion.h"
#include "CrashReportSender.h"
#include "CrashSignalHandler.h"
#include "FilePaths.h"
#include "InstallationSettings.h"
#include "SlowWork.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <fcntl.h>

CrashReporter& CrashReporter::shared()
{
    // Never deleted, so the object stays valid while other statics are destroyed at exit.
    static CrashReporter* reporter = new CrashReporter;
    return *reporter;
}

QString CrashReporter::reportsDirectory()
{
    const std::optional<QString> appSupport = FilePaths::tavrinAppSupportDirectory();
    return appSupport ? *appSupport + QStringLiteral("/CrashReports") : QString();
}

bool CrashReporter::isValidIdentifier(const QString& identifier)
{
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{32}$"));
    return form.match(identifier).hasMatch();
}

void CrashReporter::start()
{
    const QString folder = reportsDirectory();
    if (m_started || folder.isEmpty() || !QDir().mkpath(folder))
        return;
    // Set only once the folder exists: a call that failed before this can be repeated, while one
    // after a success does nothing.
    m_started = true;
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor >= 0) {
        // The header is built now because formatting text allocates memory, which a signal handler
        // must not do.
        const QString header = QStringLiteral("Halvorn Tavrin Recorder crash report\nVersion: %1 (%2)\nProcess: %3\n")
                                   .arg(BundleVersion::mainBundleVersion(), BundleVersion::buildNumber())
                                   .arg(QCoreApplication::applicationPid());
        CrashSignalHandler::install(descriptor, header.toStdString());
    }
    const QString address = InstallationSettings::value(QStringLiteral("CrashReportUrl")).toString();
    // The handler is already installed here, so reports are still written when sending is off;
    // they stay in the folder.
    if (!m_automaticSubmission || !isValidIdentifier(m_identifier) || address.isEmpty())
        return;
    // Captures copies instead of this, so the job does not depend on later changes to the
    // reporter.
    BackgroundWork::start([folder, address, identifier = m_identifier] {
        const SlowWork span("crash report upload");
        CrashReportSender(folder, address, identifier).sendPendingReports();
    });
}
