#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The local development server, run as the real program on a free loopback
// port with a fresh state folder; stopped when the object goes.
class DevServerProcess {
public:
    static constexpr char kApiKey[] = "devserver-api-key";
    static constexpr char kSecretKey[] = "devserver-secret-key";

    explicit DevServerProcess(const QStringList& extraArguments = {});
    ~DevServerProcess();

    bool isRunning() const { return m_port != 0; }
    int port() const { return m_port; }
    // host:port, the form the server client stores.
    QString address() const;
    QString certificatePath() const;
    // Where the server keeps what it received ("files/<fileId>").
    QString statePath() const { return m_state.path(); }
    // Switches faults and answers while the server runs (JSON, see its README).
    bool control(const QByteArray& json) const;
    // Holds the server still (SIGSTOP), as a server that stops answering:
    // connections wait unanswered. Port, state and certificate stay.
    void suspend();
    void resume();

private:
    QTemporaryDir m_state;
    QProcess m_process;
    int m_port = 0;
    bool m_https = true;
    bool m_suspended = false;
};
