#pragma once

#include "platform/foundation/object/Pointer.h"
#include "platform/foundation/scene/Node.h"

#include <utility>
#include <vector>

class ContentWriter;

// The demo tracks, made from one generator with two layouts (docs/ARCHITECTURE.md, "The generated
// demo content"): "demo", the run the game offers, a slope of 13 degrees with a steeper and a
// flatter part whose piste winds left and right, gates set off the curve on the outside of its
// bends, a kicker, nets along both edges, a finish and a flat run-out; and "demo_short", the short
// straight 15 degree slope with four gates and a kicker on the fall line that the tests race
// when they only need a track to finish. Both have the curves the race reads, replay shots, a
// sky, a feature map and the trees beside the piste.
namespace DemoTrack {

struct Layout {
    const char* name;     // the track's name: "scene/NAME/NAME.wmof", "textures/NAME/trackarea.png"
    const char* ecoMap;   // the trees' density map
    float finishZ;        // where the track curve ends: the finish line
    float kickerZ;        // the kicker's lip
    float runoutStartZ;   // the run-out flattens from here ...
    float runoutEndZ;     // ... to here
    float trackMaxZ;      // the end of the track's mesh and of the feature-map rectangle
    float bendAmplitude;  // the centre line: x = amplitude sin(bends pi (z - start) / (finish - start))
    int bends;
    // The gates: on a straight track their arc lengths along the curve, on its fall line; on a
    // winding one their z, the middle off the piste's by gateOutside times its bend (outwards).
    std::vector<float> gates;
    float gateOutside;
    float gateHalfWidth;
    // The slope's gradient (tan of its angle) at these z, linear between them; empty: 15 degrees.
    std::vector<std::pair<float, float>> gradient;
};
// The tracks "demo" and "demo_short".
const Layout& Full();
const Layout& Short();

inline constexpr const char* kTreesFile = "scene/eco/trees.wmof";

// The ground under the start (the skier stands one unit down the curve, near the origin).
inline constexpr float kStartHeight = -4.4f;
// Where the track curve starts along z.
inline constexpr float kCurveStartZ = -2.0f;
// Half widths: of the piste, and of the area the skier may ski (the feature map's 128 line).
inline constexpr float kPisteHalfWidth = 20.0f;
inline constexpr float kSkiableHalfWidth = 25.0f;
// The short track's finish and kicker.
inline constexpr float kFinishZ = 300.0f;
inline constexpr float kKickerZ = 150.0f;

// The x of the piste's middle at z.
float Centre(const Layout& layout, float z);
// The terrain height at (x, z): the slope, the run-out, the kicker and the rolling ground
// beside the piste.
float Height(const Layout& layout, float x, float z);
inline float Height(float x, float z)
{
    return Height(Short(), x, z);
}

// The track scene's top-level objects: the root node first, then the curves.
std::vector<Du3::Pointer<Du3::Object>> BuildScene(const Layout& layout);
// The replay shots of the "_cam" file.
std::vector<Du3::Pointer<Du3::Object>> BuildReplayCameras(const Layout& layout);
// The sky dome, centred on the camera by the race.
Du3::Pointer<Du3::Node> BuildSky();
// The empty "_bsp" node.
Du3::Pointer<Du3::Node> BuildBsp(const Layout& layout);
// The ecosystem model: the tree templates "tree_a" and "tree_b".
Du3::Pointer<Du3::Node> BuildTrees();

// Grey pictures over the feature-map mesh (column 0 at its smallest x, row 0 at its smallest z,
// one unit a pixel): the skiable area (255 on the piste, below 128 beyond kSkiableHalfWidth off
// the curve) and the trees' density.
inline constexpr int kMapWidth = 120;
int MapHeight(const Layout& layout);
std::vector<unsigned char> TrackAreaPicture(const Layout& layout);
std::vector<unsigned char> EcoMapPicture(const Layout& layout);

// The short track's files the tests read.
inline constexpr const char* kTrackAreaFile = "textures/demo_short/trackarea.png";
inline constexpr const char* kEcoMapFile = "textures/demo_eco.png";

// Writes the tracks' files and their textures below the data folder.
bool WriteFiles(const ContentWriter& writer);

} // namespace DemoTrack
