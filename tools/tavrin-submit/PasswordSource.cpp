/*
 * Finds the password in a fixed order of precedence: standard input when asked for, then the
 * environment variable, then a prompt if standard input is a terminal. The explicit request does
 * not fall back to the other sources when input is empty.
 */
#include "PasswordSource.h"


#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

std::optional<QString> PasswordSource::read(bool fromStandardInput, QString* error)
{
    if (fromStandardInput) {
        std::optional<QString> password = firstLineOfStandardInput();
        if (!password)
            *error = QStringLiteral("--password-stdin: nothing on standard input");
        return password;
    }
    // A variable that is set but empty still counts, and yields an empty password.
    if (qEnvironmentVariableIsSet(environmentVariable))
        return qEnvironmentVariable(environmentVariable);
    if (::isatty(STDIN_FILENO))
        return promptWithoutEcho();
    *error = QStringLiteral("no password: type it at a terminal, or give --password-stdin or %1")
                 .arg(QLatin1String(environmentVariable));
    return std::nullopt;
}

std::optional<QString> PasswordSource::firstLineOfStandardInput()
{
    std::string line;
    // Only input that ends before any character fails; a blank line is an empty password.
    if (!std::getline(std::cin, line) && line.empty())
        return std::nullopt;
    // Lines ending in CR LF keep the CR after getline.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

std::optional<QString> PasswordSource::promptWithoutEcho()
{
    termios saved{};
    if (::tcgetattr(STDIN_FILENO, &saved) != 0)
        return std::nullopt;
    termios silent = saved;
    silent.c_lflag &= ~tcflag_t(ECHO);
    std::fputs("Password: ", stderr);
    std::fflush(stderr);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    // The result is held until the saved settings are back, so echo returns even when reading
    // fails.
    const std::optional<QString> password = firstLineOfStandardInput();
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // The user's Enter was not echoed, so the line is ended here.
    std::fputs("\n", stderr);
    return password;
}
