/*
 * Uploads the crash reports found in a folder, one blocking request after another.
 * sendPendingReports() picks the files and hands their bytes to post(), whose result alone decides
 * whether a file that was sent is deleted. Nothing is retried within a run: a failed file stays
 * and the loop goes on to the next.
 */
#include "CrashReportSender.h"

#include "InstallationSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <curl/curl.h>

#include <memory>

namespace {

// A report is a few kilobytes; anything far larger was not written by us.
constexpr qint64 maximumReportSize = 1024 * 1024;

size_t discardReply(char*, size_t size, size_t count, void*)
{
    // Claims the whole piece as handled, so curl carries on. Without a write function curl would
    // print the reply to standard output.
    return size * count;
}

} // namespace

CrashReportSender::CrashReportSender(QString folder, QString address, QString identifier)
    : m_folder(std::move(folder))
    , m_address(std::move(address))
    , m_identifier(std::move(identifier))
{
}

void CrashReportSender::sendPendingReports() const
{
    const QDir folder(m_folder);
    // Symbolic links are left out, so a link with a matching name is neither read nor removed.
    // Sorting by name fixes the order of sending.
    for (const QFileInfo& entry : folder.entryInfoList({QStringLiteral("crash-*.txt")}, QDir::Files | QDir::NoSymLinks,
                                                       QDir::Name)) {
        if (entry.size() > maximumReportSize) {
            QFile::remove(entry.filePath());
            continue;
        }
        QFile report(entry.filePath());
        if (report.open(QIODevice::ReadOnly) && post(report.readAll()))
            report.remove();
    }
}

bool CrashReportSender::post(const QByteArray& report) const
{
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        return false;
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
        curl_slist_append(nullptr, "Content-Type: text/plain; charset=utf-8"), curl_slist_free_all);
    // The identifier goes on a line of its own ahead of the report. CrashReporter passes on only
    // hexadecimal digits, so the Latin-1 conversion loses nothing.
    const QByteArray body = "Application identifier: " + m_identifier.toLatin1() + '\n' + report;
    const QByteArray address = m_address.toUtf8();
    const QByteArray authority =
        QFile::encodeName(InstallationSettings::value(QStringLiteral("SslCertificateAuthorityFile")).toString());
    curl_easy_setopt(curl.get(), CURLOPT_URL, address.constData());
    // The address comes from a setting; this keeps it from selecting another of curl's protocols,
    // such as file.
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, long(body.size()));
    // The limit holds for each report, so three reports to a server that hangs take about 30
    // seconds.
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, discardReply);
    // Without the setting, curl keeps its default certificate authorities.
    if (!authority.isEmpty())
        curl_easy_setopt(curl.get(), CURLOPT_CAINFO, authority.constData());
    long status = 0;
    // Redirects are not followed, so a 302 counts as a failure and the report is kept, while a 204
    // counts as taken.
    return curl_easy_perform(curl.get()) == CURLE_OK &&
           curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status >= 200 && status < 300;
}
