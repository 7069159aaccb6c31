#pragma once

#include <string>

// The HTTP client's trace file ("logNet.txt" for the updater): plain narrow text, one line
// "(%x) %s (clock:%i)\n" per event with the connection's number in hexadecimal (0 for the
// process-wide operations), the text, and the milliseconds since the process first logged.
// Lines of different threads never interleave. While no file is open nothing is written, and
// everything else works. Only request lines, states, sizes and timings go in here, never a
// request or answer body: bodies carry password hashes and personal data.
class NetLog {
public:
    // Opens (empties) the file; false when it cannot be opened. A file already open stays.
    static bool Open(const char* fileName);
    static void Close();
    static bool IsOpen();
    static void Write(unsigned id, const char* text);
    static void Writef(unsigned id, const char* format, ...) __attribute__((format(printf, 2, 3)));
};
