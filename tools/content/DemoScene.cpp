/*
 * Builds the demo scene graph and its snow picture from fixed numbers. Build makes a root carrying
 * a directional light and attaches a terrain grid, a box placed by the terrain's height at its
 * spot, and a camera. One Texture from SnowTexture is shared by both meshes, and each mesh wraps
 * it in its own Effect with its own UV array. MakeTexture makes the pixels for the file the
 * texture names.
 */
#include "tools/content/DemoScene.h"

#include "platform/foundation/math/Math.h"
#include "platform/foundation/scene/Camera.h"
#include "platform/foundation/scene/Effect.h"
#include "platform/foundation/scene/GlobalState.h"
#include "platform/foundation/scene/Light.h"
#include "platform/foundation/scene/TriMesh.h"
#include "tools/content/MeshBuilder.h"

using namespace Du3;

namespace DemoScene {

namespace {

// The terrain: a grid over x and z from -kHalfSide to kHalfSide, gently rolling.
constexpr int kGridSteps = 12;
constexpr float kHalfSide = 8.0f;
// The texture repeats this often across the terrain.
constexpr float kTextureRepeats = 4.0f;

// Our own sine and cosine, so that the file is the same byte for byte on every machine.
float TerrainHeight(float x, float z)
{
    // Heights stay within -0.6 to 0.6. At x = 2.5, z = 1 the height is 0.6 x sin(1.25) x cos(0.4),
    // about 0.524.
    return 0.6f * Math::Sin(0.5f * x) * Math::Cos(0.4f * z);
}

Texture* SnowTexture()
{
    // The texture refers to kTextureFile by path; the pixels for that file come from MakeTexture
    // and are written by WritePatchTexture.
    auto* texture = new Texture(new FileImageDefinition(kTextureFile));
    texture->SetName(kTextureName);
    texture->Apply = 2;
    texture->Filter = 1;
    texture->Mipmap = 5;
    texture->WrapS = texture->WrapT = 1;
    return texture;
}

Effect* TexturedEffect(Texture* texture, Vector2Array* uv)
{
    auto* effect = new Effect;
    effect->SetTexture(0, texture);
    uv->SetName("base");
    effect->SetUV(0, uv);
    return effect;
}

Pointer<TriMesh> Terrain(Texture* texture)
{
    std::vector<Vector3> points;
    std::vector<Vector2> uvs;
    // 12 steps over a side of 16 give a spacing of about 1.333 and 13 x 13 = 169 points. The UVs
    // run from 0 to 4, so the picture repeats four times each way.
    const float step = 2.0f * kHalfSide / kGridSteps;
    for (int row = 0; row <= kGridSteps; ++row) {
        for (int column = 0; column <= kGridSteps; ++column) {
            const float x = -kHalfSide + column * step, z = -kHalfSide + row * step;
            points.emplace_back(x, TerrainHeight(x, z), z);
            uvs.emplace_back(kTextureRepeats * column / kGridSteps, kTextureRepeats * row / kGridSteps);
        }
    }
    // Counter-clockwise seen from above (+y).
    std::vector<int32_t> indices;
    for (int row = 0; row < kGridSteps; ++row) {
        for (int column = 0; column < kGridSteps; ++column) {
            // Row-major corners of one square: at row 0, column 0 they are a = 0, b = 1, c = 13, d
            // = 14, giving triangles (0, 13, 1) and (1, 13, 14). The 144 squares make 288
            // triangles.
            const int32_t a = row * (kGridSteps + 1) + column, b = a + 1, c = a + kGridSteps + 1, d = c + 1;
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    }
    Pointer<TriMesh> mesh = new TriMesh(new Vector3Array(points), new IntArray(indices), true);
    mesh->SetName(kTerrainName);
    mesh->SetEffect(TexturedEffect(texture, new Vector2Array(uvs)));
    auto* material = new MaterialState;
    material->Ambient = ColorRGBA(0.5f, 0.5f, 0.55f, 1);
    material->Diffuse = ColorRGBA(0.9f, 0.9f, 0.95f, 1);
    mesh->SetGlobalState(material);
    return mesh;
}

// A box of the given half extents around its centre: four corners per face, so that each face
// has its own normal and whole texture.
Pointer<TriMesh> Box(const Vector3& centre, const Vector3& half, Texture* texture)
{
    // Each face: its normal and two axes spanning it, with normal = first x second, so the
    // corners run counter-clockwise seen from outside.
    const Vector3 faces[6][3] = {
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
    };
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    const Vector2 cornerUv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    std::vector<Vector3> points;
    std::vector<Vector2> uvs;
    std::vector<int32_t> indices;
    for (const auto& face : faces) {
        const int32_t first = int32_t(points.size());
        for (int k = 0; k < 4; ++k) {
            // The corner of a unit cube is the normal plus each axis times -1 or 1; for example,
            // face +x at corner (-1, -1) gives (1, -1, 1). It is then scaled by half and moved to
            // centre.
            const Vector3 unit = face[0] + face[1] * corners[k][0] + face[2] * corners[k][1];
            points.emplace_back(centre.x + unit.x * half.x, centre.y + unit.y * half.y, centre.z + unit.z * half.z);
            uvs.push_back(cornerUv[k]);
        }
        // Two triangles per face, 0-1-2 and 0-2-3, follow the corners' order; six faces give 24
        // points and 36 indices.
        indices.insert(indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
    }
    Pointer<TriMesh> mesh = new TriMesh(new Vector3Array(points), new IntArray(indices), true);
    mesh->SetName(kBoxName);
    mesh->SetEffect(TexturedEffect(texture, new Vector2Array(uvs)));
    auto* material = new MaterialState;
    material->Ambient = ColorRGBA(0.45f, 0.25f, 0.1f, 1);
    material->Diffuse = ColorRGBA(0.95f, 0.5f, 0.2f, 1);
    material->Specular = ColorRGBA(0.3f, 0.3f, 0.3f, 1);
    material->Shininess = 16;
    mesh->SetGlobalState(material);
    return mesh;
}

Pointer<Camera> SceneCamera()
{
    Pointer<Camera> camera = new Camera;
    camera->SetName(kCameraName);
    // The camera stands at (0, 7, 13) and looks at (0, 0.5, 0). The frustum below gives 0.55 /
    // 0.4125 = 4 / 3 and 2 x atan(0.55), about 57.6 degrees, across.
    AimCamera(*camera, Vector3(0, 7, 13), Vector3(0, 0.5f, 0));
    // A 4:3 view about 58 degrees across.
    camera->SetFrustum(-0.55f, 0.55f, -0.4125f, 0.4125f, 1.0f, 200.0f);
    return camera;
}

} // namespace

Pointer<Node> Build()
{
    Pointer<Node> root = new Node;
    root->SetName(kRootName);
    auto* sun = new Light(Light::LT_DIRECTIONAL);
    sun->SetName(kLightName);
    sun->Ambient = ColorRGBA(0.4f, 0.4f, 0.45f, 1);
    sun->Diffuse = ColorRGBA(1, 0.97f, 0.9f, 1);
    sun->Specular = ColorRGBA(1, 1, 1, 1);
    sun->SetDirection(Vector3(-0.4f, -1, -0.5f).Normalized());
    root->SetLight(sun);
    Texture* snow = SnowTexture();
    root->AttachChild(Terrain(snow));
    const float boxX = 2.5f, boxZ = 1.0f;
    // The box's centre is 0.9 above the terrain at (2.5, 1) and its half height is 1.0, so its
    // bottom sits 0.1 below that height: the centre is about 1.424 and the bottom about 0.424.
    root->AttachChild(Box(Vector3(boxX, TerrainHeight(boxX, boxZ) + 0.9f, boxZ), Vector3(1.2f, 1.0f, 1.2f), snow));
    root->AttachChild(SceneCamera());
    root->UpdateGS();
    return root;
}

std::vector<unsigned char> MakeTexture()
{
    std::vector<unsigned char> pixels;
    pixels.reserve(size_t(kTextureSize) * kTextureSize * 3);
    for (int y = 0; y < kTextureSize; ++y) {
        for (int x = 0; x < kTextureSize; ++x) {
            // Cells of 16 on a side of 64 make a 4 x 4 checker, and the top-left cell (x / 16 + y
            // / 16 = 0) is white.
            const bool white = ((x / kCellSize) + (y / kCellSize)) % 2 == 0;
            // A faint grain inside the cells, from the position alone.
            const int grain = ((x * 7 + y * 13) % 5) * 2;
            // The grain is 0, 2, 4, 6 or 8 and darkens only red and green. At x = 1, y = 0 it is
            // (7 % 5) x 2 = 4, so a white pixel there is 241, 241, 250.
            if (white) {
                pixels.insert(pixels.end(), {(unsigned char)(245 - grain), (unsigned char)(245 - grain), 250});
            } else {
                pixels.insert(pixels.end(), {(unsigned char)(120 - grain), (unsigned char)(170 - grain), 235});
            }
        }
    }
    return pixels;
}

} // namespace DemoScene
