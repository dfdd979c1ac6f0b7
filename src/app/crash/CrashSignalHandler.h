#pragma once

#include <string>

// Writes a report when the program dies of a fatal signal, then lets the
// signal take its default action. Everything the handler needs (the open
// report folder, the report's first lines, a warmed-up backtrace) is ready
// before it runs, and it calls only async-signal-safe functions.
class CrashSignalHandler
{
public:
    // Installs the handler on an alternate stack for the fatal signals;
    // reportsFolder is a descriptor the handler keeps open.
    static void install(int reportsFolder, const std::string& header);

private:
    static void handle(int signalNumber);
    static void writeReport(int signalNumber);
};
