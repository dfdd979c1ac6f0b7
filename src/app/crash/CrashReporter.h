#pragma once

#include <QString>

// The recorder's crash reports: written by a signal handler into the user's
// data folder when the program dies of a fatal signal, and sent on the next
// start to the address the installation names, each deleted once the server
// has taken it.
class CrashReporter
{
public:
    static CrashReporter& shared();

    // The application's identifier: 32 lower-case hexadecimal digits.
    void configureWithIdentifier(const QString& identifier) { m_identifier = identifier; }
    void setAutomaticSubmission(bool automatic) { m_automaticSubmission = automatic; }
    // Installs the handler, then sends what earlier runs left, in the background.
    void start();

    // "<data folder>/halvorn-recorder/CrashReports"; empty without a data folder.
    static QString reportsDirectory();
    static bool isValidIdentifier(const QString& identifier);

private:
    QString m_identifier;
    bool m_automaticSubmission = false;
    bool m_started = false;
};
