#pragma once

#include "game/physics/HeightMapP2.h"
#include "game/physics/SegmentedCurve.h"
#include "platform/effects/FeatureMap.h"
#include "platform/effects/ReplayCamera.h"
#include "platform/engine/MaterialP.h"
#include "platform/foundation/object/Pointer.h"
#include "platform/foundation/scene/Node.h"
#include "runtime/String.h"
#include "runtime/TArray.h"

#include <memory>
#include <vector>

// Two gate poles in the order the skier's gate rule reads them: seen along the track, the first
// is on the side the side test of the set-up calls positive.
struct GatePair {
    Du3::Pointer<Du3::Spatial> first;
    Du3::Pointer<Du3::Spatial> second;
};

// One track as the race and its skiers read it: the collision height map, the track curve and
// every other curve of the scene, the start and checkpoint positions (arc lengths along the
// track curve), the gate pairs in track order, the skiable-area feature map, the replay cameras
// and the scene root for looking objects up by name. It knows no window, renderer or Game.
//
// The race's scene set-up fills it step by step while it builds the scene (its log lines and
// order are the race's); Load builds one from a track's files alone, for the skier's tests and
// the headless races. The parts are built in this order: positions, curves, scene root and
// replay cameras, collisions, gate pairs, feature map.
class Track {
public:
    // The physics material of the track's surface.
    static constexpr const char* kStreetMaterial = "physStreet";

    Track();
    ~Track();
    Track(const Track&) = delete;
    Track& operator=(const Track&) = delete;

    // The track NAME's scene "scene/NAME/NAME" and replay cameras "scene/NAME/NAME_cam", read
    // through the system's file access and built as the race builds them (the same log lines).
    // Null, after one logged error, when the scene does not load or the track cannot be raced.
    static std::unique_ptr<Track> Load(const String& name, int startPosition, const TArray<int>& checkpoints);

    // The start and the checkpoints, from the configuration.
    void SetPositions(int startPosition, const TArray<int>& checkpoints);
    // Takes every SegmentedCurve among the scene file's objects (in order); the last one named
    // "trackCurveShape" is the track curve. Then checks the positions against it; the problems are
    // logged with the system's wording and change nothing.
    void InitCurves(const std::vector<Du3::Object*>& sceneObjects);
    // The scene root for look-ups; its transformations are brought up to date so that the
    // collision, gate and feature-map set-up read world positions.
    void SetSceneRoot(Du3::Node* root);
    // Takes every replay shot among the objects of the "_cam" file (in order).
    void AddReplayCameras(const std::vector<Du3::Object*>& cameraObjects);
    // The street material, and the height map from "trackShape" and "worldShape".
    void InitCollisions();
    // The gate pairs from the poles below "flags".
    void InitGatePairs();
    // The skiable area "textures/" + the scene file's last path component + "/trackarea.png"
    // over the mesh "terrainMapShape"; logs "missing terrain map" and has none without the mesh.
    void InitFeatureMap(const String& sceneFile);

    // A race needs a scene, a track curve and at least one checkpoint (the finish).
    bool CanBeRaced() const;

    Du3::Node* GetSceneRoot() const { return mspSceneRoot; }
    // The collision surface; built by InitCollisions (empty before).
    HeightMapTriMeshP2& GetHeightMap() const { return *mpHeightMap; }
    // The curve "trackCurveShape"; null when the scene has none.
    SegmentedCurve* GetTrackCurve() const { return mspTrackCurve; }
    const TArray<Du3::Pointer<SegmentedCurve>>& GetCurves() const { return mCurves; }
    // The first curve whose name is exactly name; null, with the warning "spline %s not found",
    // when there is none.
    SegmentedCurve* FindSpline(const String& name) const;
    int GetStartPosition() const { return mStartPosition; }
    const TArray<int>& GetCheckpointPositions() const { return mCheckpointPositions; }
    const TArray<GatePair>& GetGatePairs() const { return mGatePairs; }
    // The skiable area; null without "terrainMapShape".
    FeatureMap* GetFeatureMap() const { return mpFeatureMap.get(); }
    const TArray<Du3::Pointer<Du3::ReplayCamera>>& GetReplayCameras() const { return mReplayCameras; }
    const std::vector<std::unique_ptr<MaterialP>>& GetPhysicsMaterials() const { return mPhysicsMaterials; }

private:
    // The arc-length key of a pole's closest point: negative before the start, 1 + the excess
    // past the end, else the curve parameter.
    float GateKey(const Du3::Spatial& pole) const;

    std::unique_ptr<HeightMapTriMeshP2> mpHeightMap;
    Du3::Pointer<SegmentedCurve> mspTrackCurve;
    TArray<Du3::Pointer<SegmentedCurve>> mCurves{1, 1};
    int mStartPosition = 0;
    TArray<int> mCheckpointPositions;
    TArray<Du3::Pointer<Du3::ReplayCamera>> mReplayCameras{1, 1};
    TArray<GatePair> mGatePairs{1, 1};
    std::unique_ptr<FeatureMap> mpFeatureMap;
    Du3::Pointer<Du3::Node> mspSceneRoot;
    std::vector<std::unique_ptr<MaterialP>> mPhysicsMaterials;
};
