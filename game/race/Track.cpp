/*
 * Builds a race track from a scene stream file and a camera stream file: Load reads both, then
 * runs the set-up steps that fill the track's curves, scene root, replay cameras, collision height
 * map, gate pairs and feature map. The steps share the track's members, so their order matters.
 * Positions come before InitCurves, which checks them against the track curve. The root, with
 * world transforms updated, comes before the steps that find objects by name and read world
 * positions. The track curve must exist before gates can be keyed along it.
 */
#include "game/race/Track.h"

#include "platform/engine/KroSystem.h"
#include "platform/engine/StreamLoader.h"
#include "platform/foundation/scene/SlicedMesh.h"
#include "runtime/Log.h"

#include "game/physics/TriMeshViewP2.h"

#include <map>

namespace {

// The loaded objects of a stream file, without their references.
std::vector<Du3::Object*> ObjectsOf(const StreamLoader& loader)
{
    // The pointers add no reference of their own; Load uses them only while both loaders are
    // alive, and whatever the track keeps is wrapped in Du3::Pointer.
    std::vector<Du3::Object*> objects;
    for (const Du3::Pointer<Du3::Object>& object : loader.GetObjects())
        objects.push_back(object);
    return objects;
}

// Adds a mesh's triangles to the height map, all of them even where a sliced mesh culls some.
void AddCollisionMesh(HeightMapP2& heightMap, Du3::TriMesh& mesh)
{
    // The visibility flag is on only around the AddTriMesh call and switched off right after, so
    // the triangle view sees every slice.
    auto* sliced = Du3::DynamicCast<Du3::SlicedMesh>(&mesh);
    if (sliced)
        sliced->SetCompletelyVisible(true);
    heightMap.AddTriMesh(MakeTriMeshViewP2(mesh));
    if (sliced)
        sliced->SetCompletelyVisible(false);
}

} // namespace

// Starts with an empty height map so GetHeightMap can be dereferenced before InitCollisions
// replaces it.
Track::Track() : mpHeightMap(std::make_unique<HeightMapTriMeshP2>()) {}

Track::~Track() = default;

std::unique_ptr<Track> Track::Load(const String& name, int startPosition, const TArray<int>& checkpoints)
{
    // For name "alpine" the scene is "scene/alpine/alpine" and the cameras
    // "scene/alpine/alpine_cam".
    const String sceneFile = String("scene/") + name + "/" + name;
    StreamLoader scene, cameras;
    // The load results are not checked here; a scene that yields no objects leaves the root null
    // and makes CanBeRaced fail below.
    scene.Load(sceneFile, KroSystem::GetFileIO(), nullptr);
    cameras.Load(sceneFile + "_cam", KroSystem::GetFileIO(), nullptr);
    auto track = std::make_unique<Track>();
    track->SetPositions(startPosition, checkpoints);
    const std::vector<Du3::Object*> sceneObjects = ObjectsOf(scene);
    track->InitCurves(sceneObjects);
    // Only the scene file's first object can be the root, and only if it is a Node.
    auto* root = sceneObjects.empty() ? nullptr : Du3::DynamicCast<Du3::Node>(sceneObjects.front());
    if (root) {
        root->SetName("SceneRoot");
        track->SetSceneRoot(root);
    }
    track->AddReplayCameras(ObjectsOf(cameras));
    // These steps need the root set above: they find objects by name below it and read the world
    // positions its UpdateGS computed.
    track->InitCollisions();
    track->InitGatePairs();
    track->InitFeatureMap(sceneFile);
    // The check runs after every step, so all set-up log lines come before this error, and the
    // partly built track is discarded.
    if (!track->CanBeRaced()) {
        LogError("track %s can not be raced", name.c_str());
        return nullptr;
    }
    return track;
}

void Track::SetPositions(int startPosition, const TArray<int>& checkpoints)
{
    mStartPosition = startPosition;
    mCheckpointPositions = checkpoints;
}

void Track::InitCurves(const std::vector<Du3::Object*>& sceneObjects)
{
    for (Du3::Object* object : sceneObjects) {
        auto* curve = Du3::DynamicCast<SegmentedCurve>(object);
        if (!curve)
            continue;
        mCurves.Append(Du3::Pointer<SegmentedCurve>(curve));
        if (curve->GetName() == "trackCurveShape")
            mspTrackCurve = curve;
    }
    if (!mspTrackCurve) {
        LogError("trackcurve missing (trackCurveShape)");
    } else if (mspTrackCurve->GetLength() < float(mStartPosition)) {
        LogError("invalid start position: > track curve length!");
    }
    if (mCheckpointPositions.IsEmpty())
        LogError("missing checkpoints!");
    // With no track curve the length is 0, so every checkpoint above 0 logs an error, one line per
    // checkpoint past the end.
    const float length = mspTrackCurve ? mspTrackCurve->GetLength() : 0.0f;
    for (int i = 0; i < mCheckpointPositions.GetQuantity(); ++i)
        if (float(mCheckpointPositions[i]) > length)
            LogError("checkpoint length > track curve length!");
}

void Track::SetSceneRoot(Du3::Node* root)
{
    mspSceneRoot = root;
    if (root)
        root->UpdateGS();
}

void Track::AddReplayCameras(const std::vector<Du3::Object*>& cameraObjects)
{
    for (Du3::Object* object : cameraObjects)
        if (auto* camera = Du3::DynamicCast<Du3::ReplayCamera>(object))
            mReplayCameras.Append(Du3::Pointer<Du3::ReplayCamera>(camera));
}

void Track::InitCollisions()
{
    // A new map replaces the one made earlier, so a repeat call never adds triangles twice.
    mpHeightMap = std::make_unique<HeightMapTriMeshP2>();
    auto material = std::make_unique<MaterialP>();
    material->name = kStreetMaterial;
    material->friction = 0.1f;
    material->elasticity = 1.0f;
    material->hardness = 40.0f;
    material->collides = true;
    material->slides = true;
    material->damping = 0.0f;
    material->layer = 2;
    mPhysicsMaterials.push_back(std::move(material));
    // Without a root the tree is still built, over no triangles.
    if (!mspSceneRoot) {
        mpHeightMap->BuildTree();
        return;
    }
    // The terrain may be any TriMesh, while the world mesh is taken only when it is a SlicedMesh.
    if (auto* terrain = Du3::DynamicCast<Du3::TriMesh>(mspSceneRoot->GetObjectByName("trackShape")))
        AddCollisionMesh(*mpHeightMap, *terrain);
    if (auto* world = Du3::DynamicCast<Du3::SlicedMesh>(mspSceneRoot->GetObjectByName("worldShape")))
        AddCollisionMesh(*mpHeightMap, *world);
    mpHeightMap->BuildTree();
}

// Needs a track curve; InitGatePairs checks it first. On a curve of length 100, a closest length
// of -3 gives -3, one of 120 gives 120 + 1 - 100 = 21, and one of 40 gives GetTime(40).
float Track::GateKey(const Du3::Spatial& pole) const
{
    const float length = mspTrackCurve->GetClosestLength(pole.GetWorldTranslate(), false);
    if (length < 0.0f)
        return length;
    if (length > mspTrackCurve->GetLength())
        return length + 1.0f - mspTrackCurve->GetLength();
    return mspTrackCurve->GetTime(length);
}

void Track::InitGatePairs()
{
    // Cleared first, so a repeat call or an early return leaves no pairs from before.
    mGatePairs.RemoveAll();
    auto* flags = mspSceneRoot ? Du3::DynamicCast<Du3::Node>(mspSceneRoot->GetObjectByName("flags")) : nullptr;
    if (!flags || !mspTrackCurve)
        return;
    // Equal keys keep the order the poles stand in below "flags" (a multimap inserts after them).
    std::multimap<float, Du3::Pointer<Du3::Spatial>> poles;
    for (int i = 0; i < flags->GetQuantity(); ++i)
        if (Du3::Spatial* pole = flags->GetChild(i))
            poles.emplace(GateKey(*pole), Du3::Pointer<Du3::Spatial>(pole));
    // An odd count yields no pairs at all.
    if (poles.size() % 2 != 0) {
        LogError("found odd number of flags");
        return;
    }
    // Neighbours in key order form a pair: keys 0.10, 0.11, 0.30, 0.31 give (0.10, 0.11) and
    // (0.30, 0.31); the even count guarantees next exists.
    for (auto it = poles.begin(); it != poles.end(); std::advance(it, 2)) {
        auto next = std::next(it);
        // The middle key serves as the curve's time parameter for the gate's centre and direction.
        const float middle = (it->first + next->first) * 0.5f;
        const Vector3 centre = mspTrackCurve->GetPositionAtTime(middle);
        Vector3 tangent(0.0f, 0.0f, 0.0f);
        mspTrackCurve->GetTangent(middle, tangent);
        const Vector3& first = it->second->GetWorldTranslate();
        // The cross product in the x-z plane of the pole's offset from the centre and the tangent;
        // height is ignored. With tangent (0, 0, 1) and the pole 1 unit along +x, side is 1 * 1 -
        // 0 = 1, so that pole stays first; a side of exactly 0 also keeps key order.
        const float side = (first.x - centre.x) * tangent.z - (first.z - centre.z) * tangent.x;
        if (side >= 0.0f)
            mGatePairs.Append(GatePair{it->second, next->second});
        else
            mGatePairs.Append(GatePair{next->second, it->second});
    }
}

void Track::InitFeatureMap(const String& sceneFile)
{
    // Reset first so a missing mesh leaves no feature map from before.
    mpFeatureMap.reset();
    auto* mesh = mspSceneRoot ? Du3::DynamicCast<Du3::TriMesh>(mspSceneRoot->GetObjectByName("terrainMapShape"))
                              : nullptr;
    if (!mesh) {
        LogError("missing terrain map");
        return;
    }
    const std::string& path = sceneFile.Std();
    // Either slash ends the directory: "scene/alpine/alpine" gives "alpine" and so
    // "textures/alpine/trackarea.png"; a name without a slash is used whole.
    const size_t slash = path.find_last_of("/\\");
    const String last = slash == std::string::npos ? sceneFile : String(path.substr(slash + 1));
    mpFeatureMap = std::make_unique<FeatureMap>(String("textures/") + last + "/trackarea.png", KroSystem::GetFileIO(),
                                                mesh);
}

bool Track::CanBeRaced() const
{
    return mspSceneRoot && mspTrackCurve && !mCheckpointPositions.IsEmpty();
}

SegmentedCurve* Track::FindSpline(const String& name) const
{
    for (int i = 0; i < mCurves.GetQuantity(); ++i)
        if (mCurves[i]->GetName() == name)
            return mCurves[i];
    LogWarning("spline %s not found", name.c_str());
    return nullptr;
}
