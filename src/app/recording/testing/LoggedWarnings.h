#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// For tests: the messages Qt's log receives while this lives, instead of
// standard error. One at a time.
class LoggedWarnings {
public:
    LoggedWarnings() { m_previous = qInstallMessageHandler(&LoggedWarnings::receive); s_current = this; }
    ~LoggedWarnings()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    LoggedWarnings(const LoggedWarnings&) = delete;
    LoggedWarnings& operator=(const LoggedWarnings&) = delete;

    const QStringList& messages() const { return m_messages; }

private:
    static void receive(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        if (s_current)
            s_current->m_messages << message;
    }

    static inline LoggedWarnings* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    QStringList m_messages;
};
