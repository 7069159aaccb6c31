/*
 * Tests ReadChildLines without a real child process. A pair of pipes stands in for the child's
 * standard input and output. Feed writes what a child would send and calls ReadChildLines. Replies
 * drains what the server wrote back, and the captured log shows what was reported. The cases cover
 * parameter round trips, failure replies, lines split across reads, carriage returns, empty and
 * stray lines, the line-length cap, a child whose input is closed, and console output.
 */
#include "runtime/WatchdogPipeProtocol.h"
#include "runtime/WinWatchdogServer.h"

#include "tests/support/CaptureLogger.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A child that is only a pair of pipes: the test writes what the child would write and reads what
// the server answers.
class ChildLinesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Server replies travel through this pipe: the server writes end 1 and Replies reads end
        // 0. O_NONBLOCK makes Replies' read loop stop with -1 once the pipe is empty instead of
        // hanging.
        ASSERT_EQ(pipe2(mToChild, O_CLOEXEC | O_NONBLOCK), 0);
        // The test writes end 1 of this pipe as the child. The server reads end 0, which is
        // nonblocking, so a read on an empty pipe returns instead of waiting.
        ASSERT_EQ(pipe2(mFromChild, O_CLOEXEC | O_NONBLOCK), 0);
        mChild.mName = "kid";
        // The server writes replies here and reads requests from mOutputFd, so both sides of each
        // pipe stay in this process.
        mChild.mInputFd = mToChild[1];
        mChild.mOutputFd = mFromChild[0];
        // Replies are written in one blocking write, as to a real child.
        fcntl(mToChild[1], F_SETFL, 0);
    }
    void TearDown() override
    {
        // CloseChildInput skips a descriptor already set to -1, so a test that closed the input
        // itself is not closed twice.
        CloseChildInput();
        close(mFromChild[1]);
    }

    // Writes bytes as the child and lets the server read them, in pieces the pipe can hold.
    void Feed(const std::string& bytes)
    {
        for (size_t done = 0; done < bytes.size();) {
            // Pieces of at most 32768 bytes stay below the usual pipe capacity, so each write is
            // taken whole; a 100000-byte feed goes as 32768, 32768, 32768 and 1696.
            size_t piece = std::min<size_t>(32768, bytes.size() - done);
            ASSERT_EQ(write(mFromChild[1], bytes.data() + done, piece), static_cast<ssize_t>(piece));
            // Reading after every piece drains the pipe before the next write, and it also makes a
            // long line arrive across several ReadChildLines calls.
            ReadChildLines(mServer, mChild);
            done += piece;
        }
    }
    // Everything the server has written to the child so far.
    std::string Replies()
    {
        std::string replies;
        char buffer[4096];
        ssize_t got;
        // The loop ends on -1 (empty nonblocking pipe) or 0, so each call returns only the replies
        // written since the previous call.
        while ((got = read(mToChild[0], buffer, sizeof buffer)) > 0)
            replies.append(buffer, static_cast<size_t>(got));
        return replies;
    }
    void CloseChildInput()
    {
        if (mToChild[0] >= 0)
            close(mToChild[0]);
        mToChild[0] = -1;
    }
    String Parameter(const char* name)
    {
        String value;
        mServer.GetParameter(name, value);
        return value;
    }

    // Declared before mServer, so the logger is constructed before the server and destroyed after
    // it.
    CaptureLogger mLog;
    WinWatchdogServer mServer;
    WatchdogChild mChild;
    // -1 marks a descriptor that is not open; CloseChildInput relies on it.
    int mToChild[2] = {-1, -1};
    int mFromChild[2] = {-1, -1};
};

TEST_F(ChildLinesTest, SetsAndGetsParameters)
{
    Feed("<SetParameter;lang;de\n");
    EXPECT_EQ(Replies(), "<OK\n");
    Feed("<GetParameter;lang\n");
    EXPECT_EQ(Replies(), "<OK;de\n");
    // Three lines in one feed get three replies in order. The escaped ';' comes back in the same
    // wire form, and a name never set answers OK with one empty field.
    Feed("<SetParameter;lang;a\\59b\n<GetParameter;lang\n<GetParameter;never\n");
    EXPECT_EQ(Replies(), "<OK\n<OK;a\\59b\n<OK;\n");
}

TEST_F(ChildLinesTest, AnswersBadRequestsWithTheFailureReply)
{
    struct Case {
        std::string line;
        std::string reply;
        std::wstring logged;
    };
    // Each failure reply has an empty field between ERROR and the reason. Command names are
    // case-sensitive, a bad escape fails decoding, and '<' alone is an unknown empty command.
    const Case cases[] = {
        {"<GetParameter\n", "<ERROR;;invalid number of arguments\n",
         L"command 'GetParameter' failed, 'invalid number of arguments'"},
        {"<SetParameter;a;b;c\n", "<ERROR;;invalid number of arguments\n",
         L"command 'SetParameter;a;b;c' failed, 'invalid number of arguments'"},
        {"<Execute;a;b;c\n", "<ERROR;;invalid number of arguments\n",
         L"command 'Execute;a;b;c' failed, 'invalid number of arguments'"},
        {"<Foo\n", "<ERROR;;unknown command\n", L"unknown command Foo"},
        {"<getparameter;lang\n", "<ERROR;;unknown command\n", L"unknown command getparameter"},
        {"<GetParameter;\\5\n", "<ERROR;;could not decode\n", L"command 'GetParameter;\\5' failed, 'could not decode'"},
        {"<\n", "<ERROR;;unknown command\n", L"unknown command "},
    };
    for (const Case& c : cases) {
        Feed(c.line);
        EXPECT_EQ(Replies(), c.reply) << c.line;
        EXPECT_EQ(mLog.CountText(c.logged), 1) << c.line;
    }
}

TEST_F(ChildLinesTest, ActsOnALineOnceItsLineFeedHasArrived)
{
    Feed("<SetParameter;la");
    Feed("ng;d");
    // Nothing is answered or stored while the line feed is still missing, even though most of the
    // line is already buffered.
    EXPECT_EQ(Replies(), "");
    EXPECT_EQ(Parameter("lang"), "");
    // Carriage returns are dropped wherever they stand, so "GetPara\rmeter" still arrives as
    // GetParameter.
    Feed("e\r\n<GetPara\rmeter;lang\r\n");
    EXPECT_EQ(Replies(), "<OK\n<OK;de\n");
}

TEST_F(ChildLinesTest, LogsEmptyAndStrayLinesWithoutAnswering)
{
    // "\n" and "\r\n" are both empty once the CR is gone. A line without '<' is invalid. The '>'
    // line adds no log entry, as the total of 3 shows.
    Feed("\n\r\nhello there\n>OK;nobody asked\n");
    EXPECT_EQ(Replies(), "");
    EXPECT_EQ(mLog.CountText(L"got empty line from client"), 2);
    EXPECT_EQ(mLog.CountText(L"got invalid line from client 'hello there'"), 1);
    EXPECT_EQ(mLog.Lines().size(), 3u);
}

TEST_F(ChildLinesTest, TakesALineUpToTheCapAndDropsALongerOne)
{
    const std::string head = "<SetParameter;k;";
    // Checks both sides of the boundary. The line holds exactly length bytes, counting the '<' but
    // not the CR and LF, so the first round sits at the cap and the second is one byte over.
    for (size_t length : {kMaxChildLineBytes, kMaxChildLineBytes + 1}) {
        SCOPED_TRACE(length);
        // Clears k so a value stored in the first round cannot hide a dropped line in the second.
        mServer.SetParameter("k", "");
        // The carriage returns do not count: they are dropped before the line is measured.
        Feed(head + std::string(length - head.size(), 'v') + "\r\r\n<SetParameter;after;" + std::to_string(length) + "\n");
        bool taken = length <= kMaxChildLineBytes;
        // Even when the long line is dropped without a reply, the line after it is read and
        // answered, so the server resumes at the next line feed.
        EXPECT_EQ(Replies(), taken ? "<OK\n<OK\n" : "<OK\n");
        EXPECT_EQ(Parameter("k").GetLength(), taken ? static_cast<int>(length - head.size()) : 0);
        EXPECT_EQ(Parameter("after"), String(std::to_string(length)));
        EXPECT_EQ(mLog.CountText(L"got too long line from client, discarded"), taken ? 0 : 1);
    }
}

TEST_F(ChildLinesTest, AChildThatClosedItsInputGetsNoReplyAndTheServerGoesOn)
{
    // With the reading end closed, every reply write fails. Each command still takes effect, and
    // each failed write is logged once.
    CloseChildInput();
    Feed("<SetParameter;lang;de\n<GetParameter;lang\n");
    EXPECT_EQ(mLog.CountText(L"could not write response!"), 2);
    EXPECT_EQ(Parameter("lang"), "de");
}

TEST_F(ChildLinesTest, LogsToTheConsoleInUtf8)
{
    testing::internal::CaptureStdout();
    // The UTF-8 bytes pass through unchanged, \59 is decoded to ';' before printing, and a newline
    // ends the output.
    Feed("<LogToConsole;gr\xC3\xBC\xC3\x9F \\59 \xE2\x82\xAC\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "gr\xC3\xBC\xC3\x9F ; \xE2\x82\xAC\n");
    EXPECT_EQ(Replies(), "<OK\n");
}

} // namespace
