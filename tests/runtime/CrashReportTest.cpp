/*
 * Checks the call-stack dump that DumpCallStack writes into a CrashWriter by walking frame-pointer
 * records on a synthetic stack held in a vector, so that each test controls every saved frame
 * pointer and return address. Dump runs the walk and returns the text, and CountOf counts the
 * listed frames in it. The tests cover the limit of 100 frames, the header with the fault address
 * and argument bytes, and the ways a walk ends early.
 */
#include "runtime/CrashReport.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

// A synthetic stack: frame i is four words at index 4*i: saved frame pointer, return address and
// two words of arguments.
struct FakeStack {
    // Four spare zero words follow the last frame, so the bounds reach past every record the walk
    // can read.
    explicit FakeStack(int frames) : words(static_cast<size_t>(frames) * 4 + 4, 0)
    {
        for (int i = 0; i < frames; ++i) {
            // Each saved frame pointer holds the address of the next record, one frame up, and the
            // last frame holds 0.
            words[4 * i] = i + 1 < frames ? Address(4 * (i + 1)) : 0;
            words[4 * i + 1] = 0x400000 + static_cast<uintptr_t>(i);
            // Frame i gets argument word 0x11 repeated times (i % 15 + 1), so frame 0 dumps as
            // eight 0x11 bytes followed by eight zero bytes from the untouched fourth word.
            words[4 * i + 2] = 0x1111111111111111ull * static_cast<uintptr_t>(i % 15 + 1);
        }
    }
    uintptr_t Address(size_t index) const { return reinterpret_cast<uintptr_t>(&words[index]); }
    StackBounds Bounds() const { return {Address(0), Address(0) + words.size() * sizeof(uintptr_t)}; }
    std::vector<uintptr_t> words;
};

std::string Dump(const FakeStack& stack, uintptr_t framePointer)
{
    static CrashWriter writer; // large: keep it off the test's stack
    // The writer is static and reused by every call, so it must be emptied before each dump.
    writer.Clear();
    DumpCallStack(writer, 0xDEADBEEF, framePointer, stack.Bounds());
    return std::string(writer.GetText(), writer.GetLength());
}

int CountOf(const std::string& text, const std::string& part)
{
    int count = 0;
    // The search restarts one character past each hit, so overlapping occurrences are counted too.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(CallStackDumpTest, ListsAtMostOneHundredFrames)
{
    FakeStack stack(120);
    std::string dump = Dump(stack, stack.Address(0));
    EXPECT_EQ(CountOf(dump, " called from $ADDRESS:"), 100);
    EXPECT_NE(dump.find("***  0 called from $ADDRESS:0000000000400000\n"), std::string::npos);
    // With 120 frames, the 100th frame, index 99, has return address 0x400000 + 99 = 0x400063, and
    // no frame 100 is listed.
    EXPECT_NE(dump.find("*** 99 called from $ADDRESS:0000000000400063\n"), std::string::npos);
    EXPECT_EQ(dump.find("*** 100 called"), std::string::npos);
    // The closing line of 60 stars followed by three newlines is exactly the last 63 characters of
    // the dump.
    EXPECT_EQ(dump.rfind("************************************************************\n\n\n"), dump.size() - 63);
}

TEST(CallStackDumpTest, HeaderFaultAddressAndArgumentBytes)
{
    FakeStack stack(2);
    std::string dump = Dump(stack, stack.Address(0));
    std::string stars(52, '*');
    EXPECT_EQ(dump.rfind(stars + "\n*** CallStack:\n" + stars + "\n\n  Fault Occured At $ADDRESS:00000000DEADBEEF\n", 0), 0u);
    // The bytes between the return address and the next frame record: 16 of them.
    EXPECT_NE(dump.find("         with 11 11 11 11 11 11 11 11 00 00 00 00 00 00 00 00 \n\n***  0 called"),
              std::string::npos)
        << dump;
}

TEST(CallStackDumpTest, AZeroReturnAddressIsListedAndEndsTheWalk)
{
    FakeStack stack(10);
    // The return address of frame 3 is zeroed, so frames 0 to 3 are listed, four in all.
    stack.words[4 * 3 + 1] = 0;
    std::string dump = Dump(stack, stack.Address(0));
    EXPECT_EQ(CountOf(dump, " called from "), 4);
    EXPECT_NE(dump.find("***  3 called from $ADDRESS:0000000000000000"), std::string::npos);
}

TEST(CallStackDumpTest, StopsAtAFramePointerOutsideTheStackOrMisaligned)
{
    FakeStack outside(10);
    // Frames 0, 1 and 2 are listed before the out-of-range pointer stops the walk.
    outside.words[4 * 2] = 0x10; // points far below the stack
    EXPECT_EQ(CountOf(Dump(outside, outside.Address(0)), " called from "), 3);

    FakeStack misaligned(10);
    // An address three bytes past frame 2's record is not word-aligned, so only frames 0 and 1 are
    // listed.
    misaligned.words[4 * 1] = misaligned.Address(8) + 3;
    EXPECT_EQ(CountOf(Dump(misaligned, misaligned.Address(0)), " called from "), 2);

    FakeStack looping(10);
    // The pointer back to frame 0 ends the walk after frames 0 to 4 instead of circling forever.
    looping.words[4 * 4] = looping.Address(0); // a chain that leads back down
    EXPECT_EQ(CountOf(Dump(looping, looping.Address(0)), " called from "), 5);
}

} // namespace
