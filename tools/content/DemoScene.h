#pragma once

#include "platform/foundation/object/Pointer.h"
#include "platform/foundation/scene/Node.h"

#include <vector>

// The demo scene: a lit, textured terrain patch with a box standing on it, the light that lights
// them and a camera that sees both. Tests, benchmarks and the viewer load it as "scene/patch/patch";
// its texture is the demo snow picture.
namespace DemoScene {

// Data file names.
inline constexpr const char* kSceneFile = "scene/patch/patch.wmof";
inline constexpr const char* kTextureFile = "textures/demo/demo_snow.png";
// Object names in the scene.
inline constexpr const char* kRootName = "demo";
inline constexpr const char* kTerrainName = "demo_terrainShape";
inline constexpr const char* kBoxName = "demo_boxShape";
inline constexpr const char* kCameraName = "demo_camera";
inline constexpr const char* kLightName = "demo_sun";
inline constexpr const char* kTextureName = "demo_snow";

// The side of the snow picture in pixels, and the side of one of its checker cells.
inline constexpr int kTextureSize = 64;
inline constexpr int kCellSize = 16;

// The scene's root node, made anew on each call (the same objects every time).
Du3::Pointer<Du3::Node> Build();

// The snow picture: RGB rows from the top, a checker of white and pale blue cells.
std::vector<unsigned char> MakeTexture();

} // namespace DemoScene
