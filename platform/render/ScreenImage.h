#pragma once

#include "platform/foundation/object/Pointer.h"
#include "platform/foundation/scene/Camera.h"
#include "platform/foundation/scene/GlobalState.h"
#include "platform/foundation/scene/ImageDefinition.h"
#include "platform/foundation/scene/Node.h"
#include "platform/foundation/scene/Texture.h"

#include <vector>

class SceneRenderer;

// A picture over a rectangle of the screen (the whole screen for the splash pictures, the menu
// background and the loading screen), faded by SetAlpha, with room for 3D scenes drawn over it.
//
// The rectangle is given in the units of a reference screen (x, y its top left corner) and keeps
// its place and proportion on the real screen, whatever its size. The picture is cut into
// square slices of at most sliceSize pixels a side, one texture each, so that the renderer's
// texture limit never bounds a picture, and each slice maps texel for pixel onto the screen when
// the screen has the definition's size.
//
// GetNode is the root of what is drawn. Its space puts the picture on [0, 1] x [0, 1] in the
// plane z = 0: x to the right, y up, z towards the viewer, so (0, 0) is the picture's bottom
// left corner and (1, 1) its top right. A scene attached to the node is drawn after the picture,
// in the order attached, by a nearly parallel view (the camera stands 10 units in front of the
// plane); it may reach from z = -10 to 9. The picture writes no depth, so an attached scene
// always shows over it. Call Update after attaching, so that the scene's world and render
// states are derived.
class ScreenImage {
public:
    // A sliceSize of this or less puts the whole picture in one slice.
    static constexpr int kWholePicture = 0;
    // Slices are never smaller than this.
    static constexpr int kMinSliceSize = 16;
    // How far the camera stands in front of the picture.
    static constexpr float kViewDistance = 10.0f;

    // A null definition shows no picture (attached scenes are still drawn).
    ScreenImage(Du3::SlicedFileImageDefinition* definition, float x, float y, float width, float height,
                float referenceWidth, float referenceHeight, int sliceSize);
    virtual ~ScreenImage();
    ScreenImage(const ScreenImage&) = delete;
    ScreenImage& operator=(const ScreenImage&) = delete;

    Du3::Node* GetNode() const { return mspNode; }
    Du3::SlicedFileImageDefinition* GetImageDefinition() const { return mspDefinition; }
    // The picture's textures, one per slice, left to right and top to bottom.
    const std::vector<Du3::Pointer<Du3::Texture>>& GetSliceTextures() const { return mSlices; }

    // The picture's opacity, clamped into [0, 1]: 0 shows what lies below, 1 hides it. Attached
    // scenes are not faded. Takes effect at the next Draw.
    void SetAlpha(float alpha);
    float GetAlpha() const;

    // Draws with this renderer from now on and adds the picture's and the attached scenes'
    // textures to its texture manager (its Update then reads them). The renderer must outlive
    // the image, which takes its slice textures out of it when destroyed.
    void Bind(SceneRenderer& renderer);
    // Runs the controllers below the node at the time (seconds) and derives the world and
    // render states.
    virtual void Update(double time);
    // Draws the picture and the attached scenes into the frame under way (between the renderer's
    // BeginScene and EndScene) with the image's own camera; the renderer's camera is restored.
    // Nothing is drawn before Bind.
    void Draw();

private:
    void MakeSlices(int sliceSize);
    void PlaceCamera(float x, float y, float width, float height, float referenceWidth, float referenceHeight);

    Du3::Pointer<Du3::SlicedFileImageDefinition> mspDefinition;
    Du3::Pointer<Du3::Node> mspNode;
    Du3::Pointer<Du3::Node> mspPicture;
    Du3::Pointer<Du3::ColorState> mspColor;
    Du3::Pointer<Du3::Camera> mspCamera;
    std::vector<Du3::Pointer<Du3::Texture>> mSlices;
    SceneRenderer* mpRenderer = nullptr;
};
