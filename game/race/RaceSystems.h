#pragma once

#include "platform/engine/KroSystem.h"

class GuiSystem;
class SceneRenderer;
class SoundRenderer;

// The running system's renderer, sound renderer and GUI as the race uses them; null without a
// system (the race's headless use) and, for the sound, where no sound device opened.
inline SceneRenderer* RaceRenderer()
{
    return KroSystem::mpSystem ? KroSystem::mpSystem->mpRenderer : nullptr;
}

inline SoundRenderer* RaceSound()
{
    return KroSystem::mpSystem ? KroSystem::mpSystem->mpSoundRenderer : nullptr;
}

inline GuiSystem* RaceGui()
{
    return KroSystem::mpSystem ? KroSystem::mpSystem->mpGuiSystem : nullptr;
}
