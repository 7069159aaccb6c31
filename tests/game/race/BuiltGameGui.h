#pragma once

#include "game/app/GameGui.h"
#include "platform/engine/KroSystem.h"
#include "platform/foundation/object/Main.h"
#include "platform/render/Display.h"
#include "platform/render/GlRenderer.h"

#include <tinyxml.h>

#include <memory>
#include <string>
#include <vector>

// A running system of a test with the game's GUI on the built installation's data files (plain,
// from SKIRACE_BUILD_DATA_DIR) and its description "gui/gui.xml", for the race HUD's tests.
struct BuiltGameGui {
    // Makes the system the running one and loads the GUI; false when the description does not load.
    bool Open()
    {
        // The scene types' stream factories, for the copies of the radar's map and markers.
        Du3::Main::Initialize();
        KroSystem::mpSystem = &system;
        KroSystem::GetFileIO().SetRoot(SKIRACE_BUILD_DATA_DIR);
        KroSystem::GetFileIO().SetDataFiles(FileIO::DataFiles::Plain);
        if (!description.LoadFile((std::string(SKIRACE_BUILD_DATA_DIR) + "/gui/gui.xml").c_str()) ||
            !gui.Init(description.RootElement()))
            return false;
        system.mpGuiSystem = &gui;
        return true;
    }
    void Close()
    {
        system.mpGuiSystem = nullptr;
        KroSystem::mpSystem = nullptr;
        KroSystem::GetFileIO() = FileIO();
    }

    KroSystem system;
    TiXmlDocument description;
    GameGui gui;
};

// An offscreen window of a size with its GL renderer, for the tests that look at the GUI's pixels.
struct OffscreenGuiWindow {
    // False when the display or the renderer cannot be made.
    bool Open(int width, int height, const char* title)
    {
        DisplayMode mode;
        mode.width = width;
        mode.height = height;
        display = Display::Open(mode, title);
        if (display)
            renderer = GlRenderer::Create(*display);
        return display && renderer;
    }
    // The GUI updated to the time and drawn over a grey frame; the frame read back (RGBA rows from
    // the top).
    std::vector<unsigned char> DrawOverGrey(GuiSystem& gui, double time)
    {
        gui.Update(time);
        renderer->SetBackgroundColor(0.5f, 0.5f, 0.5f);
        renderer->BeginScene();
        renderer->ClearBuffers();
        gui.Draw();
        renderer->EndScene();
        std::vector<unsigned char> frame;
        renderer->ReadFrame(frame);
        return frame;
    }

    std::unique_ptr<Display> display;
    std::unique_ptr<GlRenderer> renderer;
};
