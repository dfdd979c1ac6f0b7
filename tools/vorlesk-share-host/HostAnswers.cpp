/*
 * Keeps one list of operation names for the whole process: unset, every operation is answered;
 * empty, none is.
 */
#include "HostAnswers.h"

void HostAnswers::restrictTo(const std::optional<QStringList>& operations)
{
    answered() = operations;
}

bool HostAnswers::answers(const char* operation)
{
    return !answered() || answered()->contains(QLatin1String(operation));
}

std::optional<QStringList>& HostAnswers::answered()
{
    static std::optional<QStringList> operations;
    return operations;
}
