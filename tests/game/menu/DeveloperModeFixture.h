#pragma once

#include "platform/foundation/object/Stream.h"
#include "tests/platform/render/GlTestScene.h"
#include "tests/support/GameInstallation.h"
#include "tests/support/GameRun.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// A temporary installation holding the generated developer scenes, the skier with its animations
// and outfit, and the ground's snow (copied from build/data), and the game run in this process with
// "-initialmode MODE".
class DeveloperModeRun {
public:
    static constexpr int kWidth = GameInstallation::kWidth;
    static constexpr int kHeight = GameInstallation::kHeight;
    // The background every developer mode clears to, as read back.
    static constexpr Rgba kBackground{77, 77, 128, 255};

    // The generated files the developer modes read, relative to the data folder.
    static std::vector<std::string> GeneratedFiles()
    {
        std::vector<std::string> files = {"scene/bike.wmof", "scene/gro/gro.wmof", "scene/skier/skier.wmof",
                                          "textures/demo/snow.jpg"};
        for (int i = 1; i <= 3; ++i)
            files.push_back("scene/ani_biker_down" + std::to_string(i) + ".wmof");
        const std::filesystem::path data(SKIRACE_BUILD_DATA_DIR);
        for (const char* folder : {"scene/skier/ani", "textures/skier"}) {
            for (const auto& entry : std::filesystem::directory_iterator(data / folder))
                files.push_back(std::string(folder) + "/" + entry.path().filename().string());
        }
        return files;
    }

    // The generated files copied into the installation, but for those left out (removed from it).
    static void WriteGeneratedFiles(GameInstallation& installation, const std::vector<std::string>& leftOut = {})
    {
        for (const std::string& file : GeneratedFiles()) {
            bool skip = false;
            for (const std::string& left : leftOut)
                skip = skip || left == file;
            if (!skip)
                installation.Write(file, ReadFileBytes(std::string(SKIRACE_BUILD_DATA_DIR) + "/" + file));
        }
        // The installation brings a small skier of its own: a left-out file is gone altogether.
        for (const std::string& left : leftOut)
            installation.Remove(left);
    }

    explicit DeveloperModeRun(const std::string& mode, const std::vector<std::string>& leftOut = {},
                              GameInstallation::Files files = GameInstallation::Files::Plain)
        : mInstallation(files)
    {
        WriteGeneratedFiles(mInstallation, leftOut);
        mRun = std::make_unique<GameRun>("-edition 1 -language en -initialmode " + mode);
    }

    // The generated file as it is, but with every object named name renamed (so that the mode does
    // not find it).
    static std::string WithoutObject(const std::string& file, const char* name)
    {
        const std::string bytes = ReadFileBytes(std::string(SKIRACE_BUILD_DATA_DIR) + "/" + file);
        Du3::Stream in;
        if (!in.Load(bytes.data(), bytes.size()))
            return std::string();
        Du3::Stream out;
        for (int i = 0; i < in.GetObjectCount(); ++i) {
            Du3::Object* object = in.GetObjectAt(i);
            std::vector<Du3::Object*> named;
            object->GetAllObjectsByName(String(name), named);
            for (Du3::Object* found : named)
                found->SetName(String(name) + "_gone");
            out.Insert(object);
        }
        std::vector<unsigned char> saved;
        out.Save(saved);
        return std::string(saved.begin(), saved.end());
    }

    GameInstallation& Installation() { return mInstallation; }
    GameRun& Run() { return *mRun; }

    // The current mode as the developer mode's class (null when it is another).
    template <class T>
    T* Mode() const
    {
        return dynamic_cast<T*>(mRun->CurrentMode());
    }

    // Frames of dt seconds until n frames were drawn since the start.
    bool Frames(int n, double dt = GameRun::kFrame)
    {
        for (int i = 0; i < n; ++i) {
            if (!mRun->Frame(dt))
                return false;
        }
        return true;
    }

    // The pixels of the last frame that differ from the background, in [x0, x1) x [y0, y1).
    int Drawn(int x0 = 0, int y0 = 0, int x1 = kWidth, int y1 = kHeight)
    {
        const std::vector<unsigned char>& frame = mRun->ReadFrame();
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                count += !Near(PixelAt(frame, kWidth, x, y), kBackground, 1);
        return count;
    }

    // The last frame kept as NAME.png where SKIRACE_TEST_FRAMES points (nothing without it).
    void Keep(const std::string& name)
    {
        if (const char* folder = std::getenv("SKIRACE_TEST_FRAMES"))
            mRun->SaveFrame(std::string(folder) + "/" + name + ".png");
    }

private:
    GameInstallation mInstallation;
    std::unique_ptr<GameRun> mRun;
};
