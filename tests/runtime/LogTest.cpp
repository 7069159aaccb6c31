/*
 * Covers the logging layer: the text of one record, its UTF-16 little-endian encoding, the file
 * logger WinLogger with its byte-order mark, category thresholds, the process-wide logger that the
 * Log functions write through, and the refusal of both the game log and NetLog to open a symbolic
 * link planted at their path. LogFileFixture installs a WinLogger on a temporary file as the
 * process logger and reads the records back through Records.
 */
#include "runtime/Log.h"
#include "runtime/Logger.h"
#include "runtime/NetLog.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <regex>
#include <unistd.h>

namespace {

// Sets a process logger on a file for one test and takes it away again.
class LogFileFixture : public testing::Test {
protected:
    void SetUp() override
    {
        mLogger = WinLogger::Create(mPath.c_str());
        ASSERT_NE(mLogger, nullptr);
        // The logger is handed over as a raw pointer, so TearDown clears it before the unique_ptr
        // deletes the logger.
        SetProcessLogger(mLogger.get());
    }
    void TearDown() override
    {
        SetProcessLogger(nullptr);
        mLogger.reset();
    }
    // The log's records, without the byte-order mark.
    std::wstring Records() const
    {
        std::string bytes = ReadFileBytes(mPath);
        EXPECT_GE(bytes.size(), 2u);
        EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
        // The two bytes FF FE are the byte-order mark for UTF-16 little-endian, and the rest is
        // decoded as records.
        return DecodeUtf16Le(bytes.substr(2));
    }

    TempDir mDir;
    std::string mPath = mDir.File("test.log");
    std::unique_ptr<WinLogger> mLogger;
};

TEST(LogRecordTest, FormatsTimeCategoryAndText)
{
    struct Case {
        int year, month, day, hour, minute, second;
        const wchar_t* category;
        const wchar_t* text;
        const wchar_t* expected;
    };
    // Each record is fourteen digits of year, month, day, hour, minute and second, then the
    // category and the text separated by bars, then CR LF. An empty category leaves "||", and a
    // newline inside the text is kept as it is.
    const Case cases[] = {
        {2026, 1, 2, 3, 4, 5, L"", L"abc", L"20260102030405||abc\r\n"},
        {1999, 12, 31, 23, 59, 59, L"physics", L"step", L"19991231235959|physics|step\r\n"},
        {2030, 10, 9, 0, 0, 0, L"avatar", L"two\nlines", L"20301009000000|avatar|two\nlines\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatLogRecord(c.year, c.month, c.day, c.hour, c.minute, c.second, c.category, c.text), c.expected);
}

TEST(LogRecordTest, EncodesUtf16LittleEndianWithSurrogatePairs)
{
    EXPECT_EQ(EncodeUtf16Le(L"a\u00E9"), std::string("a\0\xE9\0", 4));
    // U+1F600 lies above the 16-bit range and becomes the surrogate pair D83D DE00, each unit
    // written low byte first.
    EXPECT_EQ(EncodeUtf16Le(L"\U0001F600"), std::string("\x3D\xD8\x00\xDE", 4));
}

TEST_F(LogFileFixture, WritesOneUtcRecordPerMessage)
{
    std::time_t before = std::time(nullptr);
    LogInfo("abc");
    std::time_t after = std::time(nullptr);
    std::wstring records = Records();
    std::wregex record(L"(\\d{14})\\|\\|abc\r\n");
    std::wsmatch match;
    ASSERT_TRUE(std::regex_match(records, match, record)) << testing::PrintToString(records);
    auto stamp = [](std::time_t t) {
        std::tm utc {};
        gmtime_r(&t, &utc);
        wchar_t text[16];
        std::swprintf(text, 16, L"%04d%02d%02d%02d%02d%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                      utc.tm_hour, utc.tm_min, utc.tm_sec);
        return std::wstring(text);
    };
    // The second may change during the call, so either stamp taken around it is accepted.
    EXPECT_TRUE(match[1] == stamp(before) || match[1] == stamp(after));
}

TEST_F(LogFileFixture, TheThresholdOfTheDecidingCategoryFilters)
{
    // These categories are static because categories join a process-wide list when they are built,
    // so they must outlive the test.
    static LogCategory quiet("quiet-test", LOG_ERROR);
    static LogCategory chatty("chatty-test", LOG_DEBUG);
    LogError("e");
    LogWarning("w");
    LogInfo("i");
    LogDebug("d");            // level 3 above the default threshold 2
    Log(3, "level three");
    LogInfo(quiet, "quiet info");
    LogError(quiet, "quiet error");
    LogDebug(chatty, "chatty %d", 7);
    LogErrorW(L"wide %ls %d", L"\u00E9t\u00E9", 5);
    std::wstring records = Records();
    std::wregex strip(L"\\d{14}\\|");
    std::wstring lines = std::regex_replace(records, strip, L"");
    // The debug record and the level-3 record fall above the default threshold of 2, and the quiet
    // category's info falls above LOG_ERROR, so those three are dropped. Default-category records
    // have an empty category field.
    EXPECT_EQ(lines, L"|e\r\n|w\r\n|i\r\nquiet-test|quiet error\r\nchatty-test|chatty 7\r\n|wide \u00E9t\u00E9 5\r\n");
}

TEST(LogCategoryTest, CategoriesAreListedInConstructionOrder)
{
    static LogCategory first("list-first", 2);
    static LogCategory second("list-second", 2);
    const auto& all = LogCategory::GetAll();
    ASSERT_GT(all.GetQuantity(), second.GetIndex());
    EXPECT_EQ(all[first.GetIndex()], &first);
    EXPECT_EQ(all[second.GetIndex()], &second);
    // The statics are built one after the other on the first pass, so their indices are
    // consecutive.
    EXPECT_EQ(second.GetIndex(), first.GetIndex() + 1);
    EXPECT_EQ(LogCategory::Default().GetName(), "default");
    EXPECT_EQ(LogCategory::Default().GetThreshold(), 2);
}

TEST(WinLoggerTest, WritesTheByteOrderMarkOnceAcrossLoggers)
{
    TempDir dir;
    std::string path = dir.File("two.log");
    // The second logger appends to the same file and does not write the mark again, which gives 2
    // + 2 × 6 = 14 bytes.
    for (int run = 0; run < 2; ++run) {
        auto logger = WinLogger::Create(path.c_str());
        ASSERT_NE(logger, nullptr);
        logger->Write(L"x\r\n");
    }
    EXPECT_EQ(ReadFileBytes(path), std::string("\xFF\xFEx\0\r\0\n\0x\0\r\0\n\0", 14));
}

TEST(WinLoggerTest, AnEmptyExistingFileGetsTheMarkToo)
{
    TempDir dir;
    std::string path = dir.File("empty.log");
    WriteFileBytes(path, "");
    auto logger = WinLogger::Create(path.c_str());
    ASSERT_NE(logger, nullptr);
    logger->Write(L"y");
    // An existing empty file counts as new, so it gets the mark before the first record.
    EXPECT_EQ(ReadFileBytes(path), std::string("\xFF\xFEy\0", 4));
}

TEST(WinLoggerTest, StartedChildrenDoNotInheritTheLogFile)
{
    TempDir dir;
    auto logger = WinLogger::Create(dir.File("cloexec.log").c_str());
    ASSERT_NE(logger, nullptr);
    // With FD_CLOEXEC set, the descriptor is closed in any program this process starts with exec.
    EXPECT_TRUE(fcntl(logger->GetDescriptor(), F_GETFD) & FD_CLOEXEC);
}

TEST(WinLoggerTest, WithoutALoggerNothingIsWritten)
{
    TempDir dir;
    // A path in a folder that does not exist makes Create fail with nullptr.
    EXPECT_EQ(WinLogger::Create(dir.File("missing/folder.log").c_str()), nullptr);
    SetProcessLogger(nullptr);
    LogError("goes nowhere"); // must simply return
}

// A symbolic link planted under a log's name is not written through, whether the log appends
// (the game's log) or empties its file (the network log).
TEST(LogFileTest, ALinkPlantedAtTheLogsNameIsNotFollowed)
{
    struct Case {
        const char* name;
        bool (*open)(const std::string& path);
    };
    const Case cases[] = {
        {"Game.log", [](const std::string& path) { return WinLogger::Create(path.c_str()) != nullptr; }},
        {"netGame.txt",
         [](const std::string& path) {
             const bool opened = NetLog::Open(path.c_str());
             NetLog::Close();
             return opened;
         }},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string victim = dir.File("victim.xml"), log = dir.File(c.name);
        WriteFileBytes(victim, "<profiles/>");
        // The link points at another file; opening must fail and leave that file's contents as
        // they were.
        ASSERT_EQ(symlink(victim.c_str(), log.c_str()), 0);
        EXPECT_FALSE(c.open(log)) << c.name;
        EXPECT_EQ(ReadFileBytes(victim), "<profiles/>") << c.name;
        // Without the link the log is made as usual.
        ASSERT_EQ(unlink(log.c_str()), 0);
        // Once the link is removed, the same path opens normally.
        EXPECT_TRUE(c.open(log)) << c.name;
    }
}

} // namespace
