#pragma once

#include <QByteArray>
#include <QList>

#include <atomic>
#include <mutex>
#include <thread>

// A loopback HTTP server for tests that need answers no real server gives
// (a proxy demanding credentials, an error page): it answers every request
// with the same bytes and keeps the requests it received.
class CannedHttpServer {
public:
    explicit CannedHttpServer(QByteArray answer);
    ~CannedHttpServer();

    int port() const { return m_port; }
    QList<QByteArray> requests() const;

    static QByteArray httpAnswer(int status, const QByteArray& body,
                                 const QByteArray& extraHeaders = QByteArray());

private:
    void serve();
    void answerOne(int connection);

    QByteArray m_answer;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    QList<QByteArray> m_requests;
    std::thread m_thread;
};
