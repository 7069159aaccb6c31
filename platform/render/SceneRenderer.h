#pragma once

#include "platform/foundation/object/Pointer.h"
#include "platform/foundation/scene/Camera.h"
#include "platform/foundation/scene/Geometry.h"
#include "platform/foundation/scene/Texture.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/GlTexture.h"
#include "platform/render/KroTextureManager.h"
#include "platform/render/LinePass.h"
#include "platform/render/ShadowMapPass.h"
#include "platform/resource/ResourceReader.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace Du3 {
class Effect;
class Node;
class TriMesh;
} // namespace Du3

// Draws a scene graph through the GL renderer with a camera: triangle meshes with their normals
// and uv sets, polylines as unlit lines in their material's emissive colour, the effects' textures combined by their apply modes on the texture units, the
// lights, and the render states recorded by UpdateRS. The caller runs UpdateGS and UpdateRS
// before drawing, as the scene graph expects. Images of file-defined textures are read through
// the resource reader the first time a texture is drawn, and again when its definition's file
// names change (a texture replacement). The slices of a sliced picture are cut from one reading
// of its file: the last sliced picture stays in memory until another is asked for or
// ReleaseTextures runs.
class SceneRenderer {
public:
    // The texture units one draw combines; textures of an effect beyond them are not drawn.
    static constexpr int kMaxTextureUnits = 8;
    // Lights that light one geometry; those beyond are ignored.
    static constexpr int kMaxLights = 8;
    // The texture unit a receiver reads its shade map from (after the effect's units).
    static constexpr int kShadeUnit = kMaxTextureUnits;

    // Null after one logged error when the shader cannot be made.
    static std::unique_ptr<SceneRenderer> Create(GlRenderer& renderer, ResourceReader reader);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    GlRenderer& GetRenderer() const { return mRenderer; }
    // The units a draw combines: the GL's count, at most kMaxTextureUnits.
    int GetTextureUnitCount() const;

    void SetCamera(Du3::Camera* camera) { mspCamera = camera; }
    Du3::Camera* GetCamera() const { return mspCamera; }

    // Draws every geometry below scene that is not culled, in the order of the children, with the
    // camera's view. False (nothing drawn) without a camera.
    //
    // A background (the sky), when given, is drawn behind the scene with the same camera, as if
    // it had been drawn first on the cleared frame and the depth and stencil buffers cleared after
    // it: the frame is the same, but the background is not drawn where the scene's opaque
    // geometry covers it. Its own depth and stencil states are not used, nor the scene's shade.
    // The stencil buffer's top bit must be clear: it marks where the scene drew before the
    // background, and is cleared again after it.
    bool DrawScene(Du3::Spatial* scene, Du3::Spatial* background = nullptr);
    // Draws one mesh with the given effect (null: untextured).
    void Draw(Du3::TriMesh& mesh, Du3::Effect* effect);

    // Binds a scene's render resources now rather than at its first draw: its textures join the
    // texture manager, its shadow-map effects get their shade textures and record their size.
    void Bind(Du3::Spatial* scene);

    // The textures this renderer knows (every texture it draws is added).
    KroTextureManager& GetTextureManager() { return mTextureManager; }

    // The GL texture a scene texture draws with, made (or remade after a file change) now; null
    // when its image cannot be had.
    const GlTexture* GetGlTexture(Du3::Texture& texture);
    // Forgets one texture: its GL texture and its place in the texture manager.
    void ForgetTexture(Du3::Texture* texture);
    // Forgets every texture that only this renderer still holds (its GL texture, its place in the
    // texture manager, a shade texture of an effect let go): what a removed skier or a closed
    // race drew. Returns how many scene textures were forgotten.
    int ForgetUnusedTextures();
    // The GL textures made for scene textures and kept now.
    int GetGlTextureCount() const { return static_cast<int>(mTextures.size()); }
    // Forgets the GL textures made for the scene's textures, the kept sliced picture and the shade
    // textures of the shadow-map effects (after a change of their images).
    void ReleaseTextures();

    // What was drawn since the last ResetDrawCounts: GL draw calls (colour pass, shade maps and
    // lines) and the triangles they drew.
    struct DrawCounts {
        long draws = 0, shadowDraws = 0;
        long triangles = 0, shadowTriangles = 0;
    };
    const DrawCounts& GetDrawCounts() const { return mCounts; }
    void ResetDrawCounts() { mCounts = DrawCounts(); }

    // Tests: draw with the general programs, which compute the specular term whatever the
    // material's colour and read the apply modes, the alpha test, the material, the colour and the
    // lights from their uniforms at every pixel.
    void UseGeneralProgramsForTesting(bool general) { mGeneralPrograms = general; }
    // Tests: draw every geometry and every slice of a sliced mesh, and render whole shade maps,
    // whether the view can show them or not (the frame must be the same).
    void DrawEverythingForTesting(bool everything)
    {
        mDrawEverything = everything;
        mShadows->CutToViewForTesting(!everything);
    }

private:
    struct TextureEntry {
        Du3::Pointer<Du3::Texture> texture;
        Du3::Pointer<Du3::ImageDefinition> definition;
        String imageFile, alphaFile;
        std::unique_ptr<GlTexture> gl;
        // The filter, mip-map, wrap s and wrap t settings the GL texture samples with.
        std::array<int32_t, 4> sampling = {};
    };

    // The last picture sliced textures were cut from.
    struct SlicedPicture {
        String imageFile, alphaFile;
        ImagePtr picture;
        bool read = false;
    };

    struct Uniforms;
    struct Program;
    // What a draw's fragment program is built for: the lighting, the types of the lights that
    // are on (in order), the texture count and each texture's apply mode, whether there is fog,
    // whether a shade map is received, whether the material has a specular term and whether the
    // alpha test is on.
    struct ProgramKey {
        // An apply mode read from its uniform (the general program).
        static constexpr uint8_t kApplyModeUniform = 7;
        bool lighting = false;
        int lightCount = 0;
        uint8_t lightTypes[kMaxLights] = {};
        int textureCount = 0;
        uint8_t applyModes[kMaxTextureUnits] = {};
        bool fog = false;
        bool shadow = false;
        bool specular = false;
        bool alphaTest = false;
        // The material, colour and lights reach the fragment program as flat inputs (as far as
        // they fit), not as uniforms.
        bool flat = true;
        // Values that change no pixel are built in, not passed: a white state colour (x * 1), a
        // black emissive colour (0 + x) and, a bit for each light, a black ambient term (0 + x)
        // and a white diffuse colour (x * 1).
        bool whiteColour = false;
        bool blackEmissive = false;
        uint8_t blackAmbient = 0;
        uint8_t whiteDiffuse = 0;
        std::pair<uint64_t, uint32_t> Packed() const
        {
            uint64_t packed = uint64_t(lighting) | uint64_t(lightCount) << 1 | uint64_t(textureCount) << 5 |
                              uint64_t(fog) << 9 | uint64_t(shadow) << 26 | uint64_t(specular) << 27 |
                              uint64_t(alphaTest) << 28 | uint64_t(flat) << 53;
            for (int i = 0; i < lightCount; ++i)
                packed |= uint64_t(lightTypes[i]) << (10 + 2 * i);
            for (int i = 0; i < textureCount; ++i)
                packed |= uint64_t(applyModes[i]) << (29 + 3 * i);
            const uint32_t known =
                uint32_t(whiteColour) | uint32_t(blackEmissive) << 1 | uint32_t(blackAmbient) << 2 | uint32_t(whiteDiffuse) << 10;
            return {packed, known};
        }
    };
    // The camera of the frame DrawScene draws.
    struct FrameCamera {
        float view[16] = {}, projection[16] = {}, eye[3] = {};
        unsigned number = 0;
    };

    SceneRenderer(GlRenderer& renderer, ResourceReader reader);
    bool Init();
    ProgramKey KeyFor(const Du3::Geometry& geometry, const Du3::Effect* effect) const;
    // The program for the key, built on first use; null when it does not build.
    Program* ProgramFor(const ProgramKey& key);
    // Makes the key's program current with this frame's camera; false when it does not build.
    bool UseProgram(const ProgramKey& key);
    void DrawSpatial(Du3::Spatial& spatial, Du3::Effect* inherited);
    void ApplyStates(const Du3::Geometry& geometry);
    void ApplyLights(const Du3::Geometry& geometry);
    void ApplyShadow(const Du3::Geometry& geometry);
    // Uploads the mesh's positions and, withNormals, its normals (placed by the bones for a
    // skinning effect) and its usable indices (mIndexCount of them), and gives the model matrix
    // (column-major) and the normals' rotation. False when there is nothing to draw.
    bool UploadGeometry(Du3::TriMesh& mesh, Du3::Effect* effect, bool withNormals, float model[16], float rotation[9]);
    // Renders the shade maps of the scene's shadow-map effects from their lights.
    void RenderShadowMaps(Du3::Spatial& scene);
    // Draws the mesh as count copies, each by its model matrix (column-major) and normal rotation;
    // without matrices, one copy where the mesh stands.
    void DrawInstances(Du3::TriMesh& mesh, Du3::Effect* effect, const float* models, const float* rotations, int count);
    void DrawCaster(Du3::TriMesh& mesh, Du3::Effect* effect, const float* models, int count);
    // Copies of one mesh waiting to be drawn together, in the order of the walk.
    struct Batch {
        Du3::TriMesh* mesh = nullptr;
        Du3::Effect* effect = nullptr;
        const ShadowMapPass::Shade* receiving = nullptr;
        bool orderFree = false;
        int count = 0;
        std::vector<float> models, rotations;
    };
    static constexpr int kMaxInstances = ShadowMapPass::kMaxInstances;
    static constexpr size_t kMaxOpenBatches = 64;
    // Whether the mesh draws exactly as the batch's copies do, but for where it stands.
    bool SameDraw(const Batch& batch, const Du3::TriMesh& mesh, const Du3::Effect* effect) const;
    // Takes the mesh into a batch (or draws it now, after the batches, when it cannot join one).
    void Enqueue(Du3::TriMesh& mesh, Du3::Effect* effect);
    // Draws the waiting batches in order.
    void FlushBatches();
    // Draws the background now, where the draws before left the frame empty, if there is one still
    // to draw.
    void DrawBackground();
    // Sets the stencil test of a colour draw: marking what the scene draws before its background,
    // or keeping the background to what the scene left empty.
    void ApplyBackgroundStencil();
    // Feeds the texture coordinates of a unit from the uv set (none: 0, 0 everywhere); from the
    // buffer of sharedUnit, an earlier unit of this draw given the same set, when there is one.
    void UploadUv(int unit, const Du3::Vector2Array* uv, int vertexCount, int sharedUnit = -1);
    int BindTextures(Du3::Effect* effect);
    ImagePtr LoadFileImage(const Du3::FileImageDefinition& file);

    GlRenderer& mRenderer;
    ResourceReader mReader;
    Du3::Pointer<Du3::Camera> mspCamera;
    KroTextureManager mTextureManager{*this};
    std::map<std::pair<uint64_t, uint32_t>, std::unique_ptr<Program>> mPrograms;
    FrameCamera mFrame;
    unsigned mVertexArray = 0, mIndexBuffer = 0;
    unsigned mBuffers[2 + kMaxTextureUnits] = {};
    unsigned mWhiteTexture = 0;
    std::map<const Du3::Texture*, TextureEntry> mTextures;
    std::vector<unsigned> mIndices;
    int mIndexCount = 0;
    std::vector<Vector3> mSkinnedVertices, mSkinnedNormals;
    std::unique_ptr<ShadowMapPass> mShadows;
    // Polylines, drawn by a program of their own.
    std::unique_ptr<LinePass> mLines;
    std::vector<ShadowMapPass::Caster> mShadowCasters;
    // While the walk draws casters into a shade map, and the shade the geometry below receives.
    bool mCasting = false;
    const ShadowMapPass::Shade* mReceiving = nullptr;
    SlicedPicture mSlicedPicture;
    // The uniforms of the program in use.
    Uniforms* mUniforms = nullptr;
    bool mGeneralPrograms = false;
    // The background still to draw, while the scene's opaque geometry before it marks the stencil
    // buffer's top bit; and whether the background is being drawn.
    Du3::Spatial* mpBackground = nullptr;
    bool mDrawingBackground = false;
    bool mDrawEverything = false;
    // Flat inputs a program may have for its material, colour and lights.
    int mFlatSlots = 0;
    DrawCounts mCounts;
    std::vector<Batch> mBatches;
    size_t mOpenBatches = 0;
};
