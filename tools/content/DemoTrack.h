#pragma once

#include "platform/foundation/object/Pointer.h"
#include "platform/foundation/scene/Node.h"

#include <vector>

class ContentWriter;

// The demo track "demo": a 15 degree slope straight down +z, 120 wide, with a 40 wide piste, four
// gates and a kicker on the fall line, a finish and a flat run-out, the curves the race reads,
// its replay shots, its sky, its feature map and the trees beside the piste. The conventions of
// the files are in docs/ARCHITECTURE.md ("The generated demo content").
namespace DemoTrack {

inline constexpr const char* kSceneFile = "scene/demo/demo.wmof";
inline constexpr const char* kBspFile = "scene/demo/demo_bsp.wmof";
inline constexpr const char* kCamFile = "scene/demo/demo_cam.wmof";
inline constexpr const char* kSkyFile = "scene/demo/sbox.wmof";
inline constexpr const char* kTreesFile = "scene/eco/trees.wmof";
inline constexpr const char* kTrackAreaFile = "textures/demo/trackarea.png";
inline constexpr const char* kEcoMapFile = "textures/demo_eco.png";

// The ground under the start (the skier stands one unit down the curve, near the origin).
inline constexpr float kStartHeight = -4.4f;
// Where the track curve starts and ends (the finish line) along z, and where the kicker's lip is.
inline constexpr float kCurveStartZ = -2.0f;
inline constexpr float kFinishZ = 300.0f;
inline constexpr float kKickerZ = 150.0f;
// Half widths: of the piste, and of the area the skier may ski (the feature map's 128 line).
inline constexpr float kPisteHalfWidth = 20.0f;
inline constexpr float kSkiableHalfWidth = 25.0f;

// The terrain height at (x, z): the slope, the run-out, the kicker and the rolling ground
// beside the piste.
float Height(float x, float z);

// The track scene's top-level objects: the root node first, then the curves.
std::vector<Du3::Pointer<Du3::Object>> BuildScene();
// The replay shots of the "_cam" file.
std::vector<Du3::Pointer<Du3::Object>> BuildReplayCameras();
// The sky dome, centred on the camera by the race.
Du3::Pointer<Du3::Node> BuildSky();
// The empty "_bsp" node.
Du3::Pointer<Du3::Node> BuildBsp();
// The ecosystem model: the tree templates "tree_a" and "tree_b".
Du3::Pointer<Du3::Node> BuildTrees();

// Grey pictures over the feature-map mesh (column 0 at its smallest x, row 0 at its smallest z):
// the skiable area (255 on the piste, below 128 beyond kSkiableHalfWidth off the curve) and the
// trees' density.
inline constexpr int kMapWidth = 120;
inline constexpr int kMapHeight = 430;
std::vector<unsigned char> TrackAreaPicture();
std::vector<unsigned char> EcoMapPicture();

// Writes the track's files and its textures below the data folder.
bool WriteFiles(const ContentWriter& writer);

} // namespace DemoTrack
