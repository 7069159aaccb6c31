#pragma once

#include "platform/engine/KroSystem.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/SceneRenderer.h"

// The frame a mode draws, from a black screen: the renderer's BeginScene and clearing when made,
// EndScene when it goes (the shell presents the frame afterwards). Without a renderer nothing is
// drawn and GetRenderer is null.
class ScreenFrame {
public:
    ScreenFrame() : mpRenderer(KroSystem::mpSystem ? KroSystem::mpSystem->mpRenderer : nullptr)
    {
        if (!mpRenderer)
            return;
        GlRenderer& frame = mpRenderer->GetRenderer();
        frame.BeginScene();
        frame.SetBackgroundColor(0, 0, 0);
        frame.ClearBuffers();
    }
    ~ScreenFrame()
    {
        if (mpRenderer)
            mpRenderer->GetRenderer().EndScene();
    }
    ScreenFrame(const ScreenFrame&) = delete;
    ScreenFrame& operator=(const ScreenFrame&) = delete;

    SceneRenderer* GetRenderer() const { return mpRenderer; }

private:
    SceneRenderer* mpRenderer;
};
