/*
 * Prepares for a fatal signal in install() and turns one into a report file in handle(). The two
 * share the file-level state below: install() fills in the folder descriptor and header before it
 * registers the handler, and the handler only reads them. handle() lets writeReport() run once per
 * process, then restores the default action and raises the signal again, so the process still dies
 * of it. Code reached from handle() must not allocate, lock or use stdio, since the signal may
 * have interrupted any of these.
 */
#include "CrashSignalHandler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ctime>

namespace {

constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// Deeper stacks are cut off after this many frames.
constexpr int maximumFrames = 64;
// Large enough for the report writer and backtrace's own frames.
constexpr std::size_t alternateStackSize = 256 * 1024;

int s_folder = -1;
char s_header[1024];
std::size_t s_headerLength = 0;
// Set by the first fatal signal and never cleared. It must be lock-free, as a lock could be held
// by the very code the signal interrupted.
std::atomic<bool> s_reporting{false};
static_assert(std::atomic<bool>::is_always_lock_free);

const char* signalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "unknown";
    }
}

// Appends the decimal digits of value; snprintf is not async-signal-safe.
char* appendNumber(char* out, unsigned long value)
{
    // Digits come out lowest first and are copied back in reverse: 139 is stored as 9, 3, 1 and
    // written as 139. The do loop gives 0 its one digit, and 24 places hold the 20 digits of the
    // largest 64-bit value.
    char digits[24];
    int count = 0;
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0)
        *out++ = digits[--count];
    return out;
}

// Copies no terminating null and returns the new end, so calls can be chained; the caller provides
// the room.
char* appendText(char* out, const char* text)
{
    const std::size_t length = std::strlen(text);
    std::memcpy(out, text, length);
    return out + length;
}

// write() may take only part of the bytes, so the rest is offered again. An error leaves the
// report short.
void writeAll(int file, const char* bytes, std::size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(file, bytes, length);
        if (written <= 0)
            return;
        bytes += written;
        length -= std::size_t(written);
    }
}

} // namespace

void CrashSignalHandler::install(int reportsFolder, const std::string& header)
{
    s_folder = reportsFolder;
    // copy() takes at most 1024 bytes and adds no terminator, so the header is only ever used
    // together with this length.
    s_headerLength = header.copy(s_header, sizeof s_header);
    // The first call loads the unwinder, which must not happen in the handler.
    void* frames[maximumFrames];
    backtrace(frames, maximumFrames);

    // After a stack overflow the normal stack has no room for a handler. The block is allocated
    // once, reused by a repeated install() and never freed, because the handler may need it until
    // the process ends.
    static char* alternateStack = new char[alternateStackSize];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = alternateStackSize;
    sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_handler = &CrashSignalHandler::handle;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : fatalSignals)
        sigaction(signalNumber, &action, nullptr);
}

void CrashSignalHandler::handle(int signalNumber)
{
    // A second fatal signal while reporting must not report again.
    if (!s_reporting.exchange(true))
        writeReport(signalNumber);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(signalNumber, &standard, nullptr);
    // Delivered once the handler returns: a signal sent with kill would
    // otherwise be lost, and a fault repeats anyway.
    raise(signalNumber);
}

void CrashSignalHandler::writeReport(int signalNumber)
{
    // At 1700000000 seconds in process 4242 the name becomes crash-1700000000-4242.txt, well
    // within 64 bytes.
    char name[64];
    char* end = appendText(name, "crash-");
    end = appendNumber(end, static_cast<unsigned long>(std::time(nullptr)));
    end = appendText(end, "-");
    end = appendNumber(end, static_cast<unsigned long>(::getpid()));
    end = appendText(end, ".txt");
    *end = '\0';
    // Opened relative to the folder's descriptor, so no path has to be built or looked up here.
    // O_EXCL refuses a name that already exists instead of overwriting it.
    const int report = ::openat(s_folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (report < 0)
        return;
    char line[128];
    end = appendText(line, "Signal: ");
    end = appendNumber(end, static_cast<unsigned long>(signalNumber));
    end = appendText(end, " (");
    end = appendText(end, signalName(signalNumber));
    end = appendText(end, ")\nBacktrace:\n");
    writeAll(report, s_header, s_headerLength);
    writeAll(report, line, std::size_t(end - line));
    void* frames[maximumFrames];
    // backtrace_symbols_fd writes straight to the descriptor, whereas backtrace_symbols would
    // allocate its result.
    backtrace_symbols_fd(frames, backtrace(frames, maximumFrames), report);
    ::close(report);
}
