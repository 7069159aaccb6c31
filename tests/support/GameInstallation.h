#pragma once

#include "tests/support/TempDir.h"

#include <filesystem>
#include <initializer_list>
#include <string>

// A temporary installation of the game for tests: the tree's GUI description, flags, string
// table and font, a small configuration of edition 1 ("Demo", online, with two splash pictures
// and menu music), and pictures, sounds, the loading scene and a small skier made here. The player's files
// (system options, profiles) live in a second temporary folder named by SKIRACE_USER_DIR; the
// engine's file access reads the installation. Both are restored when the fixture goes.
//
// A scrambled installation stores every file scrambled with its relative path as the key, as an
// installed game does; a plain one stores them as they are (a development run).
class GameInstallation {
public:
    enum class Files { Plain, Scrambled };

    // Pixel colours of the pictures made here (RGB).
    static constexpr unsigned char kMenuColour[3] = {230, 120, 40};
    static constexpr unsigned char kSplash1Colour[3] = {40, 200, 90};
    static constexpr unsigned char kSplash2Colour[3] = {200, 40, 200};
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;

    // The configuration's text; tests change it with SetAppConfig.
    static std::string DefaultAppConfig();
    // A file of the tree's data folder.
    static std::string TreeFile(const std::string& path);
    // A loading animation (a stream file): a node of small squares named as the loading screen
    // looks for them, one for each frame number given.
    static std::string LoadingScene(std::initializer_list<int> frames = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});

    explicit GameInstallation(Files files = Files::Plain);
    ~GameInstallation();
    GameInstallation(const GameInstallation&) = delete;
    GameInstallation& operator=(const GameInstallation&) = delete;

    // Writes an installed file (scrambled in a scrambled installation).
    void Write(const std::string& path, const std::string& bytes);
    // Writes a picture of one colour (a PNG, whatever the name says: pictures are told by content).
    void WritePicture(const std::string& path, const unsigned char colour[3], int width = 64, int height = 48);
    // Writes a tone (Ogg Vorbis) of the frequency and length.
    void WriteTone(const std::string& path, double frequency, double seconds);
    void Remove(const std::string& path);
    void SetAppConfig(const std::string& text) { Write("AppConfig.xml", text); }
    // Writes the skier scene of SkierFixture with its 55 animations and 9 sounds, and the images of
    // the default configuration's outfit (2 dresses and "suit", shirt "shirt", 2 skis): what the
    // menu's loading reads. The constructor writes them.
    void WriteSkier();
    // Replaces the system options with these option elements (datafiles is added).
    void SetOptions(const std::string& options);

    const std::filesystem::path& Folder() const { return mInstallation.Path(); }
    const std::filesystem::path& UserFolder() const { return mUser.Path(); }
    std::string UserFile(const std::string& name) const { return mUser.File(name); }
    Files GetFiles() const { return mFiles; }

private:

    Files mFiles;
    TempDir mInstallation;
    TempDir mUser;
};
