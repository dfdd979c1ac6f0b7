#pragma once

#include <QByteArray>
#include <QString>

// Posts the reports an earlier run left, one request each, and deletes each
// report the server answers with a 2xx; the others wait for the next start.
class CrashReportSender
{
public:
    CrashReportSender(QString folder, QString address, QString identifier);

    void sendPendingReports() const;

private:
    bool post(const QByteArray& report) const;

    QString m_folder;
    QString m_address;
    QString m_identifier;
};
