#pragma once

#include <QString>

#include <optional>

// Where tavrin-submit finds the password, none of them the command line,
// which every local user can read in the process list: standard input when
// asked to, else the environment variable TAVRIN_PASSWORD, else a prompt on
// the terminal that does not echo what is typed.
class PasswordSource
{
public:
    static constexpr char environmentVariable[] = "TAVRIN_PASSWORD";

    // Nothing, with the reason, when no source gives a password.
    static std::optional<QString> read(bool fromStandardInput, QString* error);

private:
    static std::optional<QString> firstLineOfStandardInput();
    static std::optional<QString> promptWithoutEcho();
};
