#pragma once

#include "platform/foundation/math/ColorRGBA.h"
#include "platform/foundation/math/Sphere.h"
#include "platform/foundation/object/Pointer.h"
#include "platform/foundation/scene/Effect.h"

#include <map>
#include <memory>
#include <vector>

namespace Du3 {
class Camera;
class Spatial;
} // namespace Du3

// The shade maps of the shadow-map effects: for each effect a depth texture rendered from its
// light over the part of its subtree that the camera can see, which the receivers below the
// effect then compare against to darken what the light does not reach. The scene renderer walks
// and draws the casters; this pass owns the depth program, the shade textures and the light's
// matrices.
//
// Only directional lights cast into a shade map (the game's scene light is one); an effect
// whose light is missing, off or of another kind shadows nothing.
class ShadowMapPass {
public:
    // The largest shade texture side made (4096 x 4096 depth texels are 64 MiB); larger sizes
    // are made at this size, and the effect records it.
    static constexpr int kMaxShadeSize = 4096;

    // What a receiver below an effect needs: the matrix from world coordinates into the shade
    // texture's (s, t, depth) in [0, 1], the texture and the tint.
    struct Shade {
        float matrix[16] = {};
        unsigned texture = 0;
        // Subtracted from a receiver's shade depth: two texels' width of world, in shade depth,
        // so that a surface does not shadow itself.
        float bias = 0.0f;
        ColorRGB colour;
    };

    // Null after one logged error when the depth program cannot be made. maxSize is the GL's
    // largest texture side.
    static std::unique_ptr<ShadowMapPass> Create(int maxSize);
    ~ShadowMapPass();
    ShadowMapPass(const ShadowMapPass&) = delete;
    ShadowMapPass& operator=(const ShadowMapPass&) = delete;

    // Makes the effect's shade texture (once) and records its size on the effect. False, with one
    // logged error, when the GL cannot make it; the effect then records 0 x 0.
    bool Bind(Du3::ShadowMapEffect& effect);
    // Binds every shadow-map effect in the scene.
    void BindAll(Du3::Spatial* scene);

    // The effects to render this frame, with the spatial each sits on: those on spatials that
    // are not culled and not below a culled one, in the order of the walk.
    struct Caster {
        Du3::ShadowMapEffect* effect;
        Du3::Spatial* spatial;
    };
    void Collect(Du3::Spatial& scene, std::vector<Caster>& out) const;

    // Starts the effect's shade map for this frame: fits the light's view to the part of the
    // spatial's world bound inside the camera's frustum, binds the shade texture's frame buffer
    // and the depth program, and clears it. False (the effect shadows nothing this frame) when
    // the light casts no shade map or nothing is in view. Between Begin and End the caller draws
    // the casters with SetModel and glDrawElements.
    bool Begin(Du3::ShadowMapEffect& effect, const Du3::Spatial& spatial, const Du3::Camera& camera);
    // How a caster's alpha test cuts it: test 0 for none, else 1 + the comparison; the alpha
    // compared is scale, times the first texture's texel alpha (on unit 0, uv set 0) with useTexel.
    struct CutOut {
        int test = 0;
        float reference = 0.0f, scale = 1.0f;
        bool useTexel = false;
    };
    // Copies one draw call may place, each by its own model matrix (gl_InstanceID picks it).
    static constexpr int kMaxInstances = 64;
    // The casters' model matrices (column-major, count of them, at most kMaxInstances, one per
    // instance of the next draw) and their cut.
    void SetCaster(const float* models, int count, const CutOut& cut);
    // Whether a caster inside the world sphere may darken a texel of the current shade map that a
    // receiver in view reads; false only for casters whose shade falls wholly outside it, which
    // need not be drawn. True outside Begin and End.
    bool MayCast(const Sphere& bound) const;
    // Tests: with false, every caster is drawn over the whole map, as if all of it were read.
    void CutToViewForTesting(bool cut) { mCutToView = cut; }
    // Restores the frame buffer, the viewport, the scissor and the depth offset that Begin changed.
    void End();

    // The effect's shade of the last Begin that succeeded this frame, or null.
    const Shade* GetShade(const Du3::ShadowMapEffect* effect) const;
    // Forgets every shade of the last frame; DrawScene calls this first.
    void NewFrame();
    // Deletes every shade texture (the effects are let go).
    void Release();
    // Deletes the shade textures of effects that nothing but this pass holds any more.
    void ReleaseUnused();

private:
    struct Map {
        Du3::Pointer<Du3::ShadowMapEffect> effect;
        int size = 0;
        unsigned texture = 0, framebuffer = 0;
        bool current = false;
        bool warned = false;
        Shade shade;
        // Across the light (along right and up), the rectangle of this frame's map that receivers
        // in view can read, in world units.
        Vector3 right, up;
        float readLeft = 0.0f, readRight = 0.0f, readBottom = 0.0f, readTop = 0.0f;
    };

    explicit ShadowMapPass(int maxSize) : mMaxSize(maxSize) {}
    bool Init();
    static void Delete(Map& map);

    int mMaxSize;
    unsigned mProgram = 0;
    int mLightMatrixLocation = -1, mModelLocation = -1;
    int mAlphaTestLocation = -1, mAlphaReferenceLocation = -1, mAlphaScaleLocation = -1, mUseTexelLocation = -1;
    std::map<const Du3::ShadowMapEffect*, Map> mMaps;
    Map* mActive = nullptr;
    int mSavedFramebuffer = 0;
    int mSavedViewport[4] = {};
    int mSavedScissor[4] = {};
    bool mSavedScissorTest = false;
    bool mCutToView = true;
};
