#include "tools/updater/VersionFileDecryption.h"

#include "runtime/HexText.h"
#include "runtime/Md5.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs the publishing tool with `args`; returns its standard output, or "!exit N" on failure.
std::string Publish(const std::vector<std::string>& args)
{
    std::vector<std::string> all = {SKIRACE_PUBLISH_TOOL};
    all.insert(all.end(), args.begin(), args.end());
    std::string out;
    const int status = RunChildProcess(all, &out);
    if (status < 0)
        return "!spawn";
    if (status != 0)
        return "!exit " + std::to_string(status);
    return out;
}

} // namespace

TEST(PublishTool, KeyPairEncryptionAndVersionHash)
{
    TempDir dir;
    const std::string key = dir.File("publisher.private");
    ASSERT_EQ(Publish({"genkey", key}), "");
    struct stat info {};
    ASSERT_EQ(stat(key.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // A second genkey refuses to replace the pair every installation's public key belongs to,
    // and a link does not lead it anywhere else.
    const std::string keyText = ReadFileBytes(key);
    EXPECT_EQ(Publish({"genkey", key}), "!exit 1");
    EXPECT_EQ(ReadFileBytes(key), keyText);
    ASSERT_EQ(symlink(dir.File("elsewhere").c_str(), dir.File("link").c_str()), 0);
    EXPECT_EQ(Publish({"genkey", dir.File("link")}), "!exit 1");
    EXPECT_FALSE(std::filesystem::exists(dir.File("elsewhere")));

    std::string publicKey = Publish({"publickey", key});
    ASSERT_EQ(publicKey.size(), 201u) << publicKey;
    publicKey.pop_back();

    const std::string plain = "MagicVersionFile\r\nabc 127.0.0.1/updater.exe\r\n0\r\n\r\n\r\n";
    WriteFileBytes(dir.File("version.txt"), plain);
    ASSERT_EQ(Publish({"encrypt", key, dir.File("version.txt"), dir.File("version.txt.bin")}), "");
    const std::string encrypted = ReadFileBytes(dir.File("version.txt.bin"));
    EXPECT_EQ(encrypted.size(), 128u);

    LoadedPublicKey loaded;
    ASSERT_EQ(LoadPublicKey(loaded, publicKey), 0);
    std::wstring error;
    const auto decrypted = DecryptVersionFile(encrypted.data(), encrypted.size(), loaded, error);
    ASSERT_TRUE(decrypted.has_value());
    EXPECT_STREQ(decrypted->c_str(), plain.c_str());

    uint8_t digest[16];
    ModifiedMD5(digest, plain.data(), plain.size());
    EXPECT_EQ(Publish({"versionhash", dir.File("version.txt")}), BinToHex(digest, 16).Std() + "\n");

    // What the updater would refuse is refused here, and nothing is written.
    const std::string zero = plain + std::string(1, '\0') + "junk";
    for (const std::string& refused : {std::string(), zero, std::string(1040385, 'x')}) {
        WriteFileBytes(dir.File("refused.txt"), refused);
        EXPECT_EQ(Publish({"encrypt", key, dir.File("refused.txt"), dir.File("refused.bin")}), "!exit 1")
            << refused.size();
        EXPECT_FALSE(std::filesystem::exists(dir.File("refused.bin")));
    }
    WriteFileBytes(dir.File("largest.txt"), std::string(1040384, 'x'));
    EXPECT_EQ(Publish({"encrypt", key, dir.File("largest.txt"), dir.File("largest.bin")}), "");
    EXPECT_EQ(ReadFileBytes(dir.File("largest.bin")).size(), kEncryptedVersionFileLimit);

    EXPECT_EQ(Publish({"publickey", dir.File("absent")}), "!exit 1");
    EXPECT_EQ(Publish({"unknown"}), "!exit 2");
}
