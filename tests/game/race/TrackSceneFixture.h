#pragma once

#include "game/physics/SegmentedCurve.h"
#include "platform/effects/ReplayCamera.h"
#include "platform/foundation/object/Main.h"
#include "platform/foundation/object/Stream.h"
#include "platform/foundation/scene/GlobalState.h"
#include "platform/foundation/scene/Node.h"
#include "platform/foundation/scene/SlicedMesh.h"
#include "platform/foundation/scene/TriMesh.h"
#include "platform/image/PngWriter.h"

#include <filesystem>
#include <string>
#include <vector>

// Small track scenes for the race's set-up, written as the game's files into a folder:
// "scene/NAME/NAME.wmof" (a root with the named objects, the curves as further top-level
// objects), "scene/NAME/NAME_cam.wmof" (replay shots), "scene/NAME/sbox.wmof" (a sky) and the
// skiable area "textures/NAME/trackarea.png", white. The ground is the plane y = 0 over x in [-20, 20],
// z in [-10, 110]; the default curve runs straight from (0, 0, 0) to (0, 0, 100), so its
// parameter is its arc length / 100.
// The test sky's colour (unlit: the sky has no light).
constexpr unsigned char kSkyColour[3] = {51, 102, 204};

struct TrackSceneSpec {
    struct Pole {
        float x, z;
    };
    struct Curve {
        std::string name;
        Vector3 start, end;
    };
    std::vector<Curve> curves = {{"trackCurveShape", {0, 0, 0}, {0, 0, 100}}};
    // Poles below "flags", in this order (none: no "flags" node).
    std::vector<Pole> poles;
    bool terrainMap = true;
    bool markers = true;
    bool lift = true;
    int replayShots = 2;
    // Extra scene objects hung below the root, in order.
    std::vector<Du3::Pointer<Du3::Spatial>> extras;
};

inline Du3::Pointer<SegmentedCurve> MakeStraightCurve(const std::string& name, const Vector3& start, const Vector3& end)
{
    BSplineCurve3 spline;
    const Vector3 points[2] = {start, end};
    spline.Create(points, 2, 1, false, true);
    Du3::Pointer<SegmentedCurve> curve = new SegmentedCurve;
    curve->SetName(name);
    curve->SetCurve(spline, 1.0f);
    return curve;
}

// A flat rectangle of two triangles at height y, counter-clockwise seen from above.
inline Du3::Pointer<Du3::SlicedMesh> MakeGroundRectangle(const char* name, float x0, float z0, float x1, float z1,
                                                         float y = 0.0f)
{
    auto* vertices = new Du3::Vector3Array({{x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}});
    Du3::Pointer<Du3::SlicedMesh> mesh = new Du3::SlicedMesh(vertices, new Du3::IntArray({0, 1, 2, 0, 2, 3}), true);
    mesh->SetName(name);
    mesh->BuildSlices(1000.0f);
    mesh->UpdateMS(true);
    return mesh;
}

inline bool SaveStream(const std::filesystem::path& file, const std::vector<Du3::Pointer<Du3::Object>>& objects)
{
    Du3::Stream stream;
    for (const Du3::Pointer<Du3::Object>& object : objects)
        stream.Insert(object);
    std::vector<unsigned char> bytes;
    if (!stream.Save(bytes))
        return false;
    std::filesystem::create_directories(file.parent_path());
    FILE* out = std::fopen(file.string().c_str(), "wb");
    if (!out)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written;
}

// A grey picture of one value.
inline bool WriteGreyPicture(const std::filesystem::path& file, int width, int height, unsigned char value)
{
    std::filesystem::create_directories(file.parent_path());
    std::vector<unsigned char> grey(size_t(width) * size_t(height), value);
    return WritePng(file.string().c_str(), width, height, 1, grey.data());
}

// Writes the track NAME's files below folder; true when all were written.
inline bool WriteTrackScene(const std::filesystem::path& folder, const std::string& name, const TrackSceneSpec& layout)
{
    Du3::Main::Initialize();
    Du3::Pointer<Du3::Node> root = new Du3::Node;
    root->SetName(name);
    root->AttachChild(MakeGroundRectangle("trackShape", -20, -10, 20, 110));
    if (layout.terrainMap) {
        Du3::Pointer<Du3::SlicedMesh> map = MakeGroundRectangle("terrainMapShape", -20, -10, 20, 110);
        map->SetCulled(true);
        root->AttachChild(map);
    }
    if (!layout.poles.empty()) {
        Du3::Pointer<Du3::Node> flags = new Du3::Node;
        flags->SetName("flags");
        for (size_t i = 0; i < layout.poles.size(); ++i) {
            Du3::Pointer<Du3::Node> pole = new Du3::Node;
            pole->SetName("pole" + std::to_string(i));
            pole->SetLocalTranslate(Vector3(layout.poles[i].x, 0.0f, layout.poles[i].z));
            flags->AttachChild(pole);
        }
        root->AttachChild(flags);
    }
    if (layout.markers)
        root->AttachChild(MakeGroundRectangle("markersShape", -1, 0, 1, 1, 0.01f));
    if (layout.lift) {
        Du3::Pointer<Du3::SlicedMesh> lift = MakeGroundRectangle("lift", 30, 0, 31, 100, 5.0f);
        lift->SetGlobalState(new Du3::ZBufferState);
        root->AttachChild(lift);
    }
    Du3::Pointer<Du3::Node> sounds = new Du3::Node;
    sounds->SetName("sounds");
    root->AttachChild(sounds);
    for (const Du3::Pointer<Du3::Spatial>& extra : layout.extras)
        root->AttachChild(extra);
    root->UpdateGS();

    std::vector<Du3::Pointer<Du3::Object>> sceneObjects = {Du3::Pointer<Du3::Object>(root)};
    for (const TrackSceneSpec::Curve& curve : layout.curves)
        sceneObjects.push_back(MakeStraightCurve(curve.name, curve.start, curve.end));
    std::vector<Du3::Pointer<Du3::Object>> shots;
    for (int i = 0; i < layout.replayShots; ++i) {
        Du3::Pointer<Du3::ReplayCamera> shot = new Du3::ReplayCamera;
        shot->SetName("shot" + std::to_string(i));
        shots.push_back(shot);
    }
    // The sky: a blue ceiling 40 above the camera, seen from below.
    Du3::Pointer<Du3::Node> sky = new Du3::Node;
    sky->SetName("sky");
    Du3::Pointer<Du3::SlicedMesh> ceiling = MakeGroundRectangle("skyShape", -1000, -1000, 1000, 1000, 40.0f);
    auto* twoSided = new Du3::CullState;
    twoSided->Enabled = false;
    ceiling->SetGlobalState(twoSided);
    auto* blue = new Du3::ColorState;
    blue->Color = ColorRGBA(kSkyColour[0] / 255.0f, kSkyColour[1] / 255.0f, kSkyColour[2] / 255.0f, 1.0f);
    ceiling->SetGlobalState(blue);
    sky->AttachChild(ceiling);
    const std::filesystem::path scene = folder / "scene" / name;
    return SaveStream(scene / (name + ".wmof"), sceneObjects) && SaveStream(scene / (name + "_cam.wmof"), shots) &&
           SaveStream(scene / "sbox.wmof", {Du3::Pointer<Du3::Object>(sky)}) &&
           WriteGreyPicture(folder / "textures" / name / "trackarea.png", 40, 120, 255);
}
