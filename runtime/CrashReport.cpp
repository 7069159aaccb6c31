/*
 * Reports fatal signals to a log descriptor from inside the signal handler. InstallCrashReport
 * records the calling thread's stack bounds, sets an alternate stack and handlers for five
 * signals, and routes std::terminate to abort. On a signal, OnFatalSignal takes the fault address
 * and frame pointer from the context, Report builds the text through CrashWriter and
 * DumpCallStack, WriteRecord writes it as one record, and the signal is raised again at its
 * default action.
 */
#include "runtime/CrashReport.h"

#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <ctime>
#include <exception>
#include <pthread.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kMaxFrames = 100;
const char kStars52[] = "****************************************************\n";
const char kStars60[] = "************************************************************\n";

// Volatile sig_atomic_t so the handler reads what SetCrashReportDescriptor stored; -1 makes
// WriteRecord write nothing.
volatile sig_atomic_t gDescriptor = -1;
volatile sig_atomic_t gInReport = 0;
StackBounds gStack;
// Index i holds the action kSignals[i] had before installation, put back by RemoveCrashReport.
struct sigaction gPrevious[sizeof(kSignals) / sizeof(kSignals[0])];
bool gInstalled = false;
std::terminate_handler gPreviousTerminate = nullptr;

// The report's text survives from one report to the next, as its pieces would.
CrashWriter gReport;
// UTF-16LE form of one record: twice the text plus the time stamp and separators.
char gRecord[2 * 64 * 1024 + 256];
alignas(16) char gAltStack[128 * 1024];

// write may take only part of the data, so the rest goes in a loop; EINTR retries, any other error
// drops the remainder.
void WriteAll(int fd, const char* data, size_t length)
{
    while (length > 0) {
        ssize_t written = write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += written;
        length -= static_cast<size_t>(written);
    }
}

// Civil date from days since 1970-01-01 (proleptic Gregorian).
void CivilFromDays(long long days, int& year, int& month, int& day)
{
    // Worked: days 0 gives era 4, doe 135080, yoe 369, doy 306 and mp 10, hence day 1, month 1 and
    // year 369 + 1600 + 1 = 1970.
    days += 719468;
    long long era = (days >= 0 ? days : days - 146096) / 146097;
    long long doe = days - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// Writes text as one error record with an empty category, like LogError would.
void WriteRecord(const char* text, size_t length)
{
    int fd = gDescriptor;
    if (fd < 0)
        return;
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    long long seconds = now.tv_sec;
    int year, month, day;
    CivilFromDays(seconds / 86400, year, month, day);
    int secondOfDay = static_cast<int>(seconds % 86400);

    // Fourteen digits and two bars, 16 bytes: 90061 seconds after the epoch gives
    // 19700102010101||.
    char head[32];
    int h = 0;
    auto digits = [&](int value, int width) {
        char tmp[8];
        for (int i = width - 1; i >= 0; --i) {
            tmp[i] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        for (int i = 0; i < width; ++i)
            head[h++] = tmp[i];
    };
    digits(year, 4);
    digits(month, 2);
    digits(day, 2);
    digits(secondOfDay / 3600, 2);
    digits(secondOfDay / 60 % 60, 2);
    digits(secondOfDay % 60, 2);
    head[h++] = '|';
    head[h++] = '|';

    size_t out = 0;
    // Each byte becomes a two-byte unit with a zero high byte; a full 65535-byte report plus head
    // and line end needs 2 * 65553 = 131106 bytes, within gRecord.
    auto put = [&](char c) {
        if (out + 2 <= sizeof(gRecord)) {
            gRecord[out++] = c;
            gRecord[out++] = '\0';
        }
    };
    for (int i = 0; i < h; ++i)
        put(head[i]);
    for (size_t i = 0; i < length; ++i) {
        char c = text[i];
        put((static_cast<unsigned char>(c) < 0x80) ? c : '?');
    }
    put('\r');
    put('\n');
    WriteAll(fd, gRecord, out);
}

bool ReadableFrame(uintptr_t fp, const StackBounds& bounds)
{
    // Both words of the record, saved frame pointer and return address, must lie inside [low,
    // high); with the bounds left at zero no frame passes.
    return fp != 0 && fp % sizeof(uintptr_t) == 0 && fp >= bounds.low && fp + 2 * sizeof(uintptr_t) <= bounds.high;
}

void Report(int signalNumber, uint64_t faultAddress, uintptr_t framePointer)
{
    if (gInReport) {
        // The dump itself faulted: log what it had, then give up on the dump.
        WriteRecord(gReport.GetText(), gReport.GetLength());
        static const char kSkipped[] = "*** Recursive Stack Dump skipped ***";
        WriteRecord(kSkipped, sizeof(kSkipped) - 1);
        return;
    }
    // Set before the dump, so that a fault inside it, re-entering through SA_NODEFER, takes the
    // branch above.
    gInReport = 1;
    gReport.Append("UNCAUGHT EXCEPTION, exception code=");
    gReport.AppendHex(static_cast<uint64_t>(signalNumber), 8);
    gReport.Append(", address=");
    gReport.AppendHex(faultAddress, 16);
    gReport.Append("\n");
    DumpCallStack(gReport, faultAddress, framePointer, gStack);
    WriteRecord(gReport.GetText(), gReport.GetLength());
    gInReport = 0;
}

void OnFatalSignal(int signalNumber, siginfo_t*, void* context)
{
    uint64_t faultAddress = 0;
    uintptr_t framePointer = 0;
#if defined(__x86_64__)
    // Only x86-64 reads the context; elsewhere both stay 0 and the dump walks from its own frame
    // without a fault-address line.
    if (context) {
        auto* uc = static_cast<ucontext_t*>(context);
        faultAddress = static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RIP]);
        framePointer = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RBP]);
    }
#else
    (void)context;
#endif
    Report(signalNumber, faultAddress, framePointer);
    // End by the signal itself, with its default disposition.
    struct sigaction fallback {};
    // Resetting to SIG_DFL and unblocking lets the raise below end the process by this signal;
    // _exit with 128 plus the number, 139 for SIGSEGV, covers a raise that returns.
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signalNumber, &fallback, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signalNumber);
    pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(signalNumber);
    _exit(128 + signalNumber);
}

[[noreturn]] void OnTerminate()
{
    // An uncaught C++ exception: abort() raises SIGABRT, whose handler writes the report.
    std::abort();
}

StackBounds CurrentThreadStack()
{
    StackBounds bounds;
    pthread_attr_t attr;
    // A failing pthread_getattr_np leaves both bounds 0, which makes ReadableFrame reject every
    // frame, so the dump lists none.
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* address = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attr, &address, &size) == 0) {
            bounds.low = reinterpret_cast<uintptr_t>(address);
            bounds.high = bounds.low + size;
        }
        pthread_attr_destroy(&attr);
    }
    return bounds;
}

} // namespace

void CrashWriter::Append(const char* text)
{
    // One byte stays reserved for the terminator, so at most kCapacity - 1 = 65535 characters are
    // kept.
    while (*text && mLength + 1 < kCapacity)
        mText[mLength++] = *text++;
    mText[mLength] = '\0';
}

void CrashWriter::AppendHex(uint64_t value, int digits)
{
    char buffer[17];
    if (digits > 16)
        digits = 16;
    // Fills from the last digit, so only the low digits*4 bits show: 11 with 8 digits gives
    // 0000000B, and a wider value loses its high digits.
    for (int i = digits - 1; i >= 0; --i) {
        buffer[i] = "0123456789ABCDEF"[value & 0xF];
        value >>= 4;
    }
    buffer[digits] = '\0';
    Append(buffer);
}

void CrashWriter::AppendDecimal(int value, int width)
{
    char buffer[16];
    int count = 0;
    // Negative values print as 0; spaces pad on the left up to width, so frame 3 with width 2
    // reads " 3".
    unsigned v = value < 0 ? 0u : static_cast<unsigned>(value);
    do {
        buffer[count++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v && count < 15);
    char out[32];
    int n = 0;
    for (int i = count; i < width && n < 16; ++i)
        out[n++] = ' ';
    while (count)
        out[n++] = buffer[--count];
    out[n] = '\0';
    Append(out);
}

void CrashWriter::Clear()
{
    mLength = 0;
    mText[0] = '\0';
}

// It reads raw stack words that no object owns; the bounds check above is what keeps it safe.
__attribute__((no_sanitize("address", "undefined")))
void DumpCallStack(CrashWriter& writer, uint64_t faultAddress, uintptr_t framePointer, StackBounds bounds)
{
    writer.Append(kStars52);
    writer.Append("*** CallStack:\n");
    writer.Append(kStars52);
    // Without a frame pointer from the signal context the walk starts at this function's own
    // frame, and the banner below goes into the second frame's entry.
    bool fromOwnFrame = framePointer == 0;
    if (fromOwnFrame) {
        framePointer = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    } else {
        writer.Append("\n  Fault Occured At $ADDRESS:");
        writer.AppendHex(faultAddress, 16);
        writer.Append("\n");
    }
    uintptr_t fp = framePointer;
    for (int frame = 0; frame < kMaxFrames && ReadableFrame(fp, bounds); ++frame) {
        const auto* record = reinterpret_cast<const uintptr_t*>(fp);
        uintptr_t next = record[0];
        uintptr_t returnAddress = record[1];
        writer.Append("         with ");
        // The frame's argument area: the bytes after the return address, up to the next frame's
        // record, at most 20, never past the stack.
        uintptr_t from = fp + 2 * sizeof(uintptr_t);
        // With 8-byte words and fp 0x1000, from is 0x1010 and to 0x1024; a next of 0x1018 cuts the
        // dump to 8 bytes.
        uintptr_t to = from + 20;
        if (next > from && next < to)
            to = next;
        if (to > bounds.high)
            to = bounds.high;
        for (uintptr_t p = from; p < to; ++p) {
            writer.AppendHex(*reinterpret_cast<const unsigned char*>(p), 2);
            writer.Append(" ");
        }
        writer.Append("\n\n");
        if (frame == 1 && fromOwnFrame)
            writer.Append("****************************************************\n         Fault Occured Here:\n");
        writer.Append("*** ");
        writer.AppendDecimal(frame, 2);
        writer.Append(" called from $ADDRESS:");
        writer.AppendHex(returnAddress, 16);
        writer.Append("\n");
        // Callers' frames lie higher on the stack, so fp must rise strictly; this and the
        // 100-frame cap end a walk through looping links.
        if (returnAddress == 0 || next <= fp)
            break;
        fp = next;
    }
    writer.Append(kStars60);
    writer.Append("\n\n");
}

void InstallCrashReport()
{
    if (gInstalled)
        return;
    // The bounds and the alternate stack belong to the calling thread, so a fault on another
    // thread dumps no frames, its frame pointer lying outside gStack.
    gStack = CurrentThreadStack();
    stack_t alternate {};
    alternate.ss_sp = gAltStack;
    alternate.ss_size = sizeof(gAltStack);
    sigaltstack(&alternate, nullptr);
    for (size_t i = 0; i < sizeof(kSignals) / sizeof(kSignals[0]); ++i) {
        struct sigaction action {};
        action.sa_sigaction = OnFatalSignal;
        // SA_NODEFER lets a fault inside the report re-enter the handler, which then logs what
        // it has and skips the dump.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        sigaction(kSignals[i], &action, &gPrevious[i]);
    }
    // The old terminate handler is kept for RemoveCrashReport, which leaves the alternate stack in
    // place.
    gPreviousTerminate = std::set_terminate(OnTerminate);
    gInstalled = true;
}

void RemoveCrashReport()
{
    if (!gInstalled)
        return;
    for (size_t i = 0; i < sizeof(kSignals) / sizeof(kSignals[0]); ++i)
        sigaction(kSignals[i], &gPrevious[i], nullptr);
    std::set_terminate(gPreviousTerminate);
    gInstalled = false;
}

void SetCrashReportDescriptor(int descriptor)
{
    gDescriptor = descriptor;
}
