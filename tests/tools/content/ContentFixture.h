#pragma once

#include "game/physics/HeightMapP2.h"
#include "game/physics/SegmentedCurve.h"
#include "platform/engine/FileIO.h"
#include "platform/engine/StreamLoader.h"
#include "platform/foundation/object/Main.h"
#include "platform/foundation/scene/Animation.h"
#include "platform/foundation/scene/Node.h"
#include "platform/foundation/scene/TriMesh.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SkierPoses.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// The build's generated data folder, read as the game reads it (plain data files).
inline const FileIO& BuildData()
{
    static const FileIO access(SKIRACE_BUILD_DATA_DIR, FileIO::DataFiles::Plain);
    return access;
}

// The stream factories the generated scenes need, entered once.
inline void RegisterContentFactories()
{
    SegmentedCurve::RegisterStream();
    SegmentedCurved::RegisterStream();
    Du3::Main::Initialize();
}

// Every top-level object of a data file (NAME without ".wmof") loaded through the file access;
// empty, with the logged reason as a test failure, when it does not load.
inline std::vector<Du3::Pointer<Du3::Object>> LoadObjects(const char* name, const FileIO& access = BuildData())
{
    RegisterContentFactories();
    LogCapture log;
    StreamLoader loader;
    if (!loader.Load(name, access, nullptr) || !loader.LoadingFinished()) {
        for (const std::wstring& line : log.Lines())
            ADD_FAILURE() << name << ": " << std::string(line.begin(), line.end());
        return {};
    }
    return loader.GetObjects();
}

inline Du3::Pointer<Du3::Node> LoadRoot(const char* name)
{
    const std::vector<Du3::Pointer<Du3::Object>> objects = LoadObjects(name);
    return objects.empty() ? nullptr : Du3::DynamicCast<Du3::Node>(objects[0].Get());
}

// Poses the generated skier's skeleton in the scene (the pose's animation loaded from the data
// and registered with the skeleton's mixer, or the fall); clock is the scene's time (moved on).
inline void ShowPose(Du3::Node& scene, Du3::Bone& skeleton, const SkierPoses::Pose& pose, double& clock)
{
    if (!pose.animation) {
        SkierPoses::ShowFall(scene, skeleton, clock);
        return;
    }
    std::vector<Du3::Pointer<Du3::Object>> loaded = LoadObjects((std::string("scene/skier/ani/") + pose.animation).c_str());
    ASSERT_EQ(loaded.size(), 1u);
    auto* animation = Du3::DynamicCast<Du3::Animation>(loaded[0].Get());
    ASSERT_NE(animation, nullptr);
    SkierPoses::ShowAnimation(scene, skeleton, skeleton.GetMixer()->RegisterAnimation(animation), pose.time, clock);
}

// The top-level curve of that name, or null.
inline Du3::Pointer<SegmentedCurve> FindCurve(const std::vector<Du3::Pointer<Du3::Object>>& objects, const char* name)
{
    for (const Du3::Pointer<Du3::Object>& object : objects) {
        if (object->GetName() == String(name)) {
            if (auto* curve = Du3::DynamicCast<SegmentedCurve>(object.Get()))
                return curve;
        }
    }
    return nullptr;
}

// The track's collision ground as the race builds it: every triangle of the named meshes.
inline std::unique_ptr<HeightMapTriMeshP2> MakeGround(Du3::Node& root, std::vector<const char*> meshes)
{
    root.UpdateGS();
    auto ground = std::make_unique<HeightMapTriMeshP2>();
    for (const char* name : meshes) {
        auto* mesh = Du3::DynamicCast<Du3::TriMesh>(root.GetObjectByName(name));
        if (!mesh) {
            ADD_FAILURE() << "no mesh " << name;
            continue;
        }
        ground->AddTriMesh(MakeTriMeshViewP2(*mesh));
    }
    ground->BuildTree();
    return ground;
}

inline float GroundHeight(const HeightMapP2& ground, float x, float z)
{
    Vector3 normal;
    int feature = 0;
    return ground.GetHeight(x, z, true, normal, feature);
}
