/*
 * Runs the splash pictures. Activation resets the picture count and enters the init state.
 * LoadNextImage looks up the edition's texture replacement "splash<n>" for the next number and
 * builds a full-screen image from it, and Draw shows that image on a fresh black frame. Any key
 * goes straight to the menu mode, and deactivation drops the image.
 */
#include "game/menu/SplashMode.h"

#include "game/app/Game.h"
#include "game/app/GameConfig.h"
#include "game/menu/MenuMode.h"
#include "game/menu/ScreenFrame.h"
#include "platform/engine/KeyEvent.h"
#include "platform/engine/KroSystem.h"
#include "platform/engine/TaskManager.h"
#include "platform/render/SceneRenderer.h"
#include "platform/render/ScreenImage.h"
#include "runtime/Log.h"

#include <string>

SplashMode::SplashMode() = default;

SplashMode::~SplashMode() = default;

void SplashMode::NotifyActivation()
{
    Mode::NotifyActivation();
    SetState(&mInit);
    // The count restarts, so every activation begins again from "splash1".
    mImageCount = 0;
}

void SplashMode::NotifyDeactivation()
{
    Mode::NotifyDeactivation();
    mpImage.reset();
}

void SplashMode::Draw()
{
    ScreenFrame frame;
    if (frame.GetRenderer() && mpImage)
        mpImage->Draw();
}

bool SplashMode::HandleEvent(const Event& event)
{
    // Only key events are handled; any other event is left to others by returning false.
    if (!event.IsDerived(KeyEvent::TYPE))
        return false;
    ShowMenu();
    return true;
}

void SplashMode::ShowMenu()
{
    if (Game* game = Game::Get())
        game->SetMode(game->GetMenuMode());
}

bool SplashMode::LoadNextImage()
{
    mpImage.reset();
    Game* game = Game::Get();
    GameConfig* config = game ? game->GetGameConfig() : nullptr;
    SceneRenderer* renderer = KroSystem::mpSystem ? KroSystem::mpSystem->mpRenderer : nullptr;
    if (!config || !renderer)
        return false;
    // With mImageCount at 0 this looks for "splash1". After a successful load the count is 1, and
    // the next call looks for "splash2".
    const String wanted = String("splash") + String(std::to_string(mImageCount + 1));
    String file;
    // If several replacements name the same texture, the last one wins.
    for (const TextureReplacement& replacement : config->GetTextureReplacements(config->GetEditionName(), "", ""))
        if (replacement.textureName == wanted)
            file = replacement.imageFileName;
    // A number with no replacement ends the pictures, and false is returned with no image.
    if (file.IsEmpty())
        return false;
    // A configured picture whose file is missing ends the pictures, as a gap in their numbers
    // does: the player goes on to the menu instead of watching an empty screen.
    if (!KroSystem::GetFileIO().FileExists(file)) {
        LogWarning("splash picture %s is missing", file.c_str());
        return false;
    }
    const int width = renderer->GetRenderer().GetWidth(), height = renderer->GetRenderer().GetHeight();
    auto* definition = new Du3::SlicedFileImageDefinition(file, width, height);
    mpImage = std::make_unique<ScreenImage>(definition, 0, 0, float(width), float(height), float(width),
                                            float(height), 256);
    mpImage->Bind(*renderer);
    // The image starts fully transparent.
    mpImage->SetAlpha(0);
    // The picture is read and uploaded before its fade begins, so the fade is not spent loading.
    renderer->GetTextureManager().Update();
    // The system is non-null here because the renderer was taken from it.
    if (KroSystem::mpSystem->mpTaskManager)
        KroSystem::mpSystem->mpTaskManager->Flush();
    ++mImageCount;
    return true;
}
