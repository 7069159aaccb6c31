// One release from the publisher's side to an installation: archive, version file, encryption;
// then the updater's side: decryption, the version-file step, unpacking, and the check that
// finds the installation up to date.
#include "tools/updater/GarArchive.h"
#include "tools/updater/InstalledFile.h"
#include "tools/updater/PackageHash.h"
#include "tools/updater/VersionCheck.h"
#include "tools/updater/VersionFileDecryption.h"
#include "tools/updater/publish/VersionPublisher.h"

#include "runtime/Scramble.h"
#include "tests/support/ScopedWorkingDirectory.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class NoDownloads : public UpdaterDownloads {
public:
    void DropDownload() override {}
    void Download(const String& url) override { ADD_FAILURE() << "unexpected download " << url.Std(); }
};

} // namespace

TEST(UpdateRoundTrip, PublishedReleaseInstallsAndThenMatches)
{
    TempDir source, target, installation;
    // Three files, one of them empty, so a zero-length entry has to pass through the archive, the
    // package hash and the unpacking like the others.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"Game.exe", "\x7f" "ELF game"}, {"data/gui/gui.xml", "<gui/>"}, {"data/empty.txt", ""}};
    std::vector<FileEntry> entries;
    PackageHashBuilder packageHash;
    for (const auto& [name, content] : files) {
        std::filesystem::create_directories(std::filesystem::path(source.File(name)).parent_path());
        WriteFileBytes(source.File(name), content);
        entries.push_back({"", String(name), false, static_cast<uint32_t>(content.size())});
        std::string installed = content;
        // The package hash covers the bytes as they will lie on disk: every file that is not a
        // program file is scrambled under its own name before hashing, and program files are
        // hashed unchanged.
        if (!IsProgramFile(name))
            Scramble(name, installed.data(), installed.size());
        packageHash.AddFile(name, Sha256Buffer(installed.data(), installed.size()));
    }
    std::wstring error;
    const uint32_t archiveSize =
        WriteGarArchive(source.Path().string(), target.Path().string(), "r1", "install_1.gar", entries, error);
    ASSERT_GT(archiveSize, 0u);

    // The plain version file is built by hand. After the fixed head come the package line (the
    // package hash in hex, the archive's URL and its size from WriteGarArchive), then each file
    // name on its own line, then a closing empty line.
    std::string plainVersion = "MagicVersionFile\r\n0 127.0.0.1/dl/updater.exe\r\n0\r\n\r\n\r\n" +
                               Sha256Hex(packageHash.Finish()).Std() + " 127.0.0.1/dl/r1_install_1.gar " +
                               std::to_string(archiveSize) + "\r\n";
    for (const auto& file : files)
        plainVersion += file.first + "\r\n";
    plainVersion += "\r\n";
    const PublisherKey key = *GeneratePublisherKey();
    const std::string published = EncryptVersionFile(key, plainVersion);

    // CheckVersionFile compares against the current directory, so the run happens inside the empty
    // installation folder, where the one package is still needed.
    ScopedWorkingDirectory inside(installation.Path());
    UpdaterRun run;
    run.checkOwnUpdater = false;
    // Only the public half of the freshly generated key reaches the updater's side;
    // EncryptVersionFile used the whole key.
    ASSERT_EQ(LoadPublicKey(run.publicKey, PublicKeyText(key)), 0);
    const auto text = DecryptVersionFile(published.data(), published.size(), run.publicKey, run.errorText);
    ASSERT_TRUE(text.has_value());
    NoDownloads downloads;
    CheckVersionFile(run, downloads, *text, true);
    EXPECT_EQ(run.versionHash, VersionHashOf(plainVersion).c_str());
    ASSERT_EQ(run.state, UpdaterState::VersionKnown);
    ASSERT_EQ(run.downloadList.size(), 1u);
    const Paket& paket = run.downloadList.front();
    EXPECT_EQ(paket.size, static_cast<int32_t>(archiveSize));

    // The archive is stored scrambled under its URL file name. Applying Scramble again with the
    // same name is what this test relies on to restore the bytes UnpackArchive expects.
    std::string archive = ReadFileBytes(target.File(UrlFileName(paket).Std()));
    Scramble(UrlFileName(paket).View(), archive.data(), archive.size());
    ASSERT_TRUE(UnpackArchive(archive.data(), archive.size(), run.errorText, &paket));

    // A second, fresh run over the same text must find the unpacked files matching the package
    // hash, so its download list stays empty.
    UpdaterRun again;
    again.checkOwnUpdater = false;
    CheckVersionFile(again, downloads, *text, true);
    EXPECT_EQ(again.state, UpdaterState::VersionKnown);
    EXPECT_TRUE(again.downloadList.empty());
}
