/*
 * Builds a small scene whose root node holds a picture node, and the picture node's children are
 * one textured quad per slice of the sliced image definition. The camera's frustum is set so that
 * the unit square of the picture plane lands on the requested screen rectangle. Bind records the
 * renderer that Draw and the destructor use. Draw swaps that renderer's camera for the image's own
 * camera, draws the root, and then restores the previous camera.
 */
#include "platform/render/ScreenImage.h"

#include "platform/foundation/scene/Effect.h"
#include "platform/foundation/scene/TriMesh.h"
#include "platform/render/SceneRenderer.h"

#include <algorithm>

using namespace Du3;

namespace {

// A rectangle of the picture's plane, counter-clockwise seen from the viewer, with the uv set of
// a whole texture (v = 0 at the top edge).
Pointer<TriMesh> SliceMesh(float left, float bottom, float right, float top, Texture* texture)
{
    auto* vertices = new Vector3Array({{left, bottom, 0}, {right, bottom, 0}, {right, top, 0}, {left, top, 0}});
    Pointer<TriMesh> mesh = new TriMesh(vertices, new IntArray({0, 1, 2, 0, 2, 3}));
    auto* effect = new Effect;
    effect->SetTexture(0, texture);
    // Rows of the image run downward while y runs up, so the bottom corners take v = 1 and the top
    // corners take v = 0.
    effect->SetUV(0, new Vector2Array({{0, 1}, {1, 1}, {1, 0}, {0, 0}}));
    mesh->SetEffect(effect);
    return mesh;
}

} // namespace

ScreenImage::ScreenImage(SlicedFileImageDefinition* definition, float x, float y, float width, float height,
                         float referenceWidth, float referenceHeight, int sliceSize)
    : mspDefinition(definition), mspNode(new Node), mspPicture(new Node), mspColor(new ColorState),
      mspCamera(new Camera)
{
    mspNode->SetName("ScreenImage");
    mspPicture->SetName("ScreenImagePicture");
    // The picture is blended over what lies below, never tested against depth nor writing it,
    // and seen from either side.
    auto* alpha = new AlphaState;
    alpha->BlendEnabled = true;
    mspPicture->SetGlobalState(alpha);
    mspPicture->SetGlobalState(mspColor);
    auto* depth = new ZBufferState;
    depth->Enabled = false;
    depth->Writable = false;
    mspPicture->SetGlobalState(depth);
    auto* cull = new CullState;
    cull->Enabled = false;
    mspPicture->SetGlobalState(cull);
    mspNode->AttachChild(mspPicture);
    // With no definition the picture node stays empty, but the root is still drawn.
    if (mspDefinition) {
        MakeSlices(sliceSize);
    }
    PlaceCamera(x, y, width, height, referenceWidth, referenceHeight);
    mspNode->UpdateGS();
    mspNode->UpdateRS();
}

ScreenImage::~ScreenImage()
{
    // Without Bind the renderer never saw these textures, so there is nothing to take out of it.
    if (mpRenderer) {
        for (const Pointer<Texture>& texture : mSlices) {
            mpRenderer->ForgetTexture(texture);
        }
    }
}

void ScreenImage::MakeSlices(int sliceSize)
{
    const int width = mspDefinition->GetWidth(), height = mspDefinition->GetHeight();
    // For example, sliceSize 0 on a 640 x 480 picture gives one slice of side 640, sliceSize 256
    // gives 3 x 2 slices, and sliceSize 8 is raised to 16.
    const int side = sliceSize <= kWholePicture ? std::max(width, height) : std::max(sliceSize, kMinSliceSize);
    for (int top = 0; top < height; top += side) {
        for (int left = 0; left < width; left += side) {
            Pointer<SlicedFileImageDefinition> slice = mspDefinition->MakeSlice(left, top, side, side);
            auto* texture = new Texture(slice);
            texture->SetName(mspDefinition->GetImageFileName());
            texture->Apply = 2;
            texture->Filter = 1;
            texture->Mipmap = 0;
            texture->WrapS = texture->WrapT = 0;
            mSlices.emplace_back(texture);
            // A slice's own width and height are used, so a slice at the right or bottom edge
            // covers only the part of the picture it really holds.
            const float x0 = float(left) / float(width), x1 = float(left + slice->GetSliceWidth()) / float(width);
            // The y values are flipped because top counts image rows from the top edge while the
            // plane's y grows upward.
            const float y0 = 1.0f - float(top + slice->GetSliceHeight()) / float(height);
            const float y1 = 1.0f - float(top) / float(height);
            mspPicture->AttachChild(SliceMesh(x0, y0, x1, y1, texture));
        }
    }
}

void ScreenImage::PlaceCamera(float x, float y, float width, float height, float referenceWidth,
                              float referenceHeight)
{
    // The rectangle as fractions of the screen, from its left and its bottom edge; a rectangle
    // without extent covers the screen.
    float left = 0, bottom = 0, across = 1, up = 1;
    // For example, a 200 x 150 rectangle at (100, 50) on an 800 x 600 reference gives left 0.125,
    // across 0.25, up 0.25 and bottom 1 - 200/600 ≈ 0.667.
    if (width > 0 && height > 0 && referenceWidth > 0 && referenceHeight > 0) {
        left = x / referenceWidth;
        across = width / referenceWidth;
        up = height / referenceHeight;
        bottom = 1.0f - (y + height) / referenceHeight;
    }
    // The screen seen in the picture's plane, at the near plane's distance.
    const float nearPlane = 1.0f, scale = nearPlane / kViewDistance;
    mspCamera->SetFrame(Vector3(0, 0, kViewDistance), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, -1));
    // At the plane's distance the view spans x from -left/across to (1 - left)/across, so x in [0,
    // 1] falls on the screen fraction [left, left + across]. These edges are scaled down to the
    // near plane, and the far plane at twice the distance bounds attached scenes.
    mspCamera->SetFrustum(-left / across * scale, (1.0f - left) / across * scale, -bottom / up * scale,
                          (1.0f - bottom) / up * scale, nearPlane, 2.0f * kViewDistance);
}

void ScreenImage::SetAlpha(float alpha)
{
    // Not a number counts as transparent.
    mspColor->Color = ColorRGBA(1, 1, 1, alpha > 0.0f ? std::min(alpha, 1.0f) : 0.0f);
}

float ScreenImage::GetAlpha() const
{
    return mspColor->Color.a;
}

void ScreenImage::Bind(SceneRenderer& renderer)
{
    mpRenderer = &renderer;
    renderer.GetTextureManager().Bind(mspNode);
}

void ScreenImage::Update(double time)
{
    mspNode->UpdateGS(time);
    mspNode->UpdateRS();
}

void ScreenImage::Draw()
{
    if (!mpRenderer) {
        return;
    }
    // The previous camera is held by reference while it is swapped out and is put back afterwards,
    // even if it was null.
    Pointer<Camera> previous = mpRenderer->GetCamera();
    mpRenderer->SetCamera(mspCamera);
    mpRenderer->DrawScene(mspNode);
    mpRenderer->SetCamera(previous);
}
