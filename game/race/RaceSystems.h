#pragma once

#include "platform/engine/KroSystem.h"

class SceneRenderer;
class SoundRenderer;

// The running system's renderer and sound renderer as the race uses them; null without a system
// (the race's headless use) and, for the sound, where no sound device opened.
inline SceneRenderer* RaceRenderer()
{
    return KroSystem::mpSystem ? KroSystem::mpSystem->mpRenderer : nullptr;
}

inline SoundRenderer* RaceSound()
{
    return KroSystem::mpSystem ? KroSystem::mpSystem->mpSoundRenderer : nullptr;
}
