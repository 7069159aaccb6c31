#pragma once

#include <cstddef>
#include <cstdint>

// The crash report: on a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, and through
// abort() an uncaught C++ exception) the handler writes one error record to the runtime log -
// "UNCAUGHT EXCEPTION, exception code=..., address=..." and the call-stack dump - using only
// preallocated buffers and async-signal-safe calls, on an alternate signal stack so that a
// stack overflow is reported as well, and then ends the process by raising the signal again.
// The exception code is the signal number; addresses are printed with 16 hex digits.

// Bounds of a stack, [low, high).
struct StackBounds {
    uintptr_t low = 0;
    uintptr_t high = 0;
};

// Preallocated, fixed-size text of the report. Appending past the end drops the rest.
class CrashWriter {
public:
    void Append(const char* text);
    void AppendHex(uint64_t value, int digits);
    void AppendDecimal(int value, int width);
    const char* GetText() const { return mText; }
    size_t GetLength() const { return mLength; }
    void Clear();

private:
    static constexpr size_t kCapacity = 64 * 1024;
    char mText[kCapacity] = {};
    size_t mLength = 0;
};

// Appends the call-stack dump that starts at framePointer (frame records of saved frame pointer
// and return address). Every frame pointer is checked against the bounds and alignment before it
// is read, and the walk stops at 100 frames, at a zero return address or at a frame pointer that
// does not lead up the stack.
void DumpCallStack(CrashWriter& writer, uint64_t faultAddress, uintptr_t framePointer, StackBounds bounds);

// Installs the signal handlers, the alternate stack and the terminate handler for this thread's
// stack; RemoveCrashReport puts the previous handlers back.
void InstallCrashReport();
void RemoveCrashReport();
// The log file's descriptor that the report writes to; -1 when there is none.
void SetCrashReportDescriptor(int descriptor);
