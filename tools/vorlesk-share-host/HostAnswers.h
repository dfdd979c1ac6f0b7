#pragma once

#include <QStringList>

#include <optional>

// Which of the optional host operations this host answers: every one, unless
// a host configuration lists them under "answers", so that tests can play a
// host that answers fewer.
class HostAnswers
{
public:
    static void restrictTo(const std::optional<QStringList>& operations);
    static bool answers(const char* operation);

private:
    static std::optional<QStringList>& answered();
};
