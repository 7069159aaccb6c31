/*
 * Runs FileEnumerator::Enumerate over a temporary tree. Patterns match names regardless of case,
 * and a folder whose name matches is skipped. The flag enables descent into subfolders, the last
 * argument caps the count, and a missing or empty root yields nothing.
 */
#include "platform/engine/FileEnumerator.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(FileEnumeratorTest, PatternsRecursionAndLimit)
{
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "album" / "disc2");
    for (const char* name : {"b.mp3", "a.OGG", "notes.txt", "album/c.mp3", "album/disc2/d.ogg"})
        WriteFileBytes(dir.File(name), "x");
    // A folder that matches "*.mp3" must never be reported.
    std::filesystem::create_directories(dir.Path() / "folder.mp3");
    const String root(dir.Path().string());

    auto names = [&root](const TArray<String>& paths) {
        std::vector<std::string> relative;
        for (const String& path : paths)
            relative.push_back(path.Std().substr(root.Std().size() + 1));
        return relative;
    };
    // Results are relative to the root and come in path order. a.OGG matches "*.ogg" despite its
    // case.
    EXPECT_EQ(names(FileEnumerator::Enumerate(root, {"*.mp3", "*.ogg"}, false, 100)),
              (std::vector<std::string>{"a.OGG", "b.mp3"}));
    EXPECT_EQ(names(FileEnumerator::Enumerate(root, {"*.mp3", "*.ogg"}, true, 100)),
              (std::vector<std::string>{"a.OGG", "album/c.mp3", "album/disc2/d.ogg", "b.mp3"}));
    // A limit of 2 stops at two of the four matches.
    EXPECT_EQ(FileEnumerator::Enumerate(root, {"*.mp3", "*.ogg"}, true, 2).GetQuantity(), 2);
    EXPECT_EQ(FileEnumerator::Enumerate(root + "/none", {"*"}, true, 100).GetQuantity(), 0);
    EXPECT_EQ(FileEnumerator::Enumerate("", {"*"}, true, 100).GetQuantity(), 0);
}

}
