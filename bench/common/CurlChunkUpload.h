#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// The curl command line posting prepared request bodies to one address, the
// reference the upload benchmarks measure against. Each body goes over a
// connection of its own, as our client sends its chunks: a connection reused
// between curl and the development server stalls on delayed acknowledgements.
class CurlChunkUpload {
public:
    // Bodies and curl's configuration are written into folder; a certificate
    // authority file makes curl trust an HTTPS server's own certificate.
    CurlChunkUpload(const QString& folder, const QString& url, const QString& certificateAuthority = {});

    void addBody(const QByteArray& body, const QByteArray& contentType);
    // Seconds curl took to send every body, or a negative value when it failed.
    double run();

private:
    QString m_folder;
    QByteArray m_url;
    QByteArray m_certificateAuthority;
    QFile m_config;
    int m_bodies = 0;
};
