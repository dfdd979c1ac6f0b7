/*
 * Stores each request body in a file and adds a matching section to one curl configuration, then
 * times a single curl process that sends them all, so every addBody call must come before run.
 */
#include "CurlChunkUpload.h"

#include <QProcess>

#include <chrono>

CurlChunkUpload::CurlChunkUpload(const QString& folder, const QString& url, const QString& certificateAuthority)
    : m_folder(folder)
    , m_url(url.toUtf8())
    , m_certificateAuthority(certificateAuthority.toUtf8())
    , m_config(folder + QStringLiteral("/curl.config"))
{
    m_config.open(QIODevice::WriteOnly);
}

void CurlChunkUpload::addBody(const QByteArray& body, const QByteArray& contentType)
{
    const QString bodyPath = m_folder + QStringLiteral("/body-%1").arg(m_bodies);
    QFile file(bodyPath);
    file.open(QIODevice::WriteOnly);
    file.write(body);
    // "next" starts a new transfer with its own options, so every body repeats the full set.
    if (m_bodies++ > 0)
        m_config.write("next\n");
    m_config.write("url = \"" + m_url + "\"\n");
    if (!m_certificateAuthority.isEmpty())
        m_config.write("cacert = \"" + m_certificateAuthority + "\"\n");
    m_config.write("data-binary = \"@" + bodyPath.toUtf8() + "\"\n");
    m_config.write("header = \"Content-Type: " + contentType + "\"\n");
    // The empty Expect header keeps curl from waiting for a 100 Continue reply before it sends a
    // large body.
    m_config.write("header = \"Expect:\"\nheader = \"Connection: close\"\n");
    m_config.write("output = \"/dev/null\"\nsilent\nfail\n");
}

double CurlChunkUpload::run()
{
    // QFile buffers its writes; without the flush curl could read a cut-off configuration.
    m_config.flush();
    const auto started = std::chrono::steady_clock::now();
    const int status = QProcess::execute(QStringLiteral("curl"), {QStringLiteral("--config"), m_config.fileName()});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return status == 0 ? seconds : -1;
}
