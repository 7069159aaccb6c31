#pragma once

#include "platform/foundation/math/Sphere.h"
#include "platform/foundation/object/Object.h"
#include "platform/foundation/scene/Effect.h"
#include "platform/foundation/scene/GlobalState.h"
#include "platform/foundation/scene/Light.h"
#include "platform/foundation/scene/SceneStream.h"
#include "platform/foundation/scene/Transformation.h"

#include <vector>

namespace Du3 {

class Node;

// A member of the scene graph: its local transformation (relative to its parent), its world
// transformation and world bounding sphere (derived by UpdateGS), render states, lights and
// effects that apply to it and everything below it, and a culling flag that hides it.
//
// World values may be set directly by the caller (a physics body drives a node): with the "world
// is current" flag set, UpdateGS keeps the world transformation instead of deriving it from the
// parent; with the "world bound is current" flag set, it keeps the world bound.
class Spatial : public Object {
    DU3_DECLARE_RTTI
public:
    ~Spatial() override;

    // The parent node, or null for a root; not a reference (the parent holds the child).
    Node* GetParent() const { return mpParent; }

    const Transformation& GetLocal() const { return mLocal; }
    void SetLocal(const Transformation& local) { mLocal = local; }
    const Matrix3& GetLocalRotate() const { return mLocal.GetRotate(); }
    const Vector3& GetLocalTranslate() const { return mLocal.GetTranslate(); }
    float GetLocalScale() const { return mLocal.GetScale(); }
    void SetLocalRotate(const Matrix3& rotate) { mLocal.SetRotate(rotate); }
    void SetLocalTranslate(const Vector3& translate) { mLocal.SetTranslate(translate); }
    // A uniform scale, above 0.
    void SetLocalScale(float scale) { mLocal.SetScale(scale); }

    const Transformation& GetWorld() const { return mWorld; }
    void SetWorld(const Transformation& world) { mWorld = world; }
    const Matrix3& GetWorldRotate() const { return mWorld.GetRotate(); }
    const Vector3& GetWorldTranslate() const { return mWorld.GetTranslate(); }
    float GetWorldScale() const { return mWorld.GetScale(); }
    void SetWorldRotate(const Matrix3& rotate) { mWorld.SetRotate(rotate); }
    void SetWorldTranslate(const Vector3& translate) { mWorld.SetTranslate(translate); }
    void SetWorldScale(float scale) { mWorld.SetScale(scale); }
    const Sphere& GetWorldBound() const { return mWorldBound; }
    void SetWorldBound(const Sphere& bound) { mWorldBound = bound; }

    // While set, UpdateGS keeps the world transformation (or bound) that was set directly.
    bool IsWorldCurrent() const { return mWorldIsCurrent; }
    void SetWorldIsCurrent(bool current) { mWorldIsCurrent = current; }
    bool IsWorldBoundCurrent() const { return mWorldBoundIsCurrent; }
    void SetWorldBoundIsCurrent(bool current) { mWorldBoundIsCurrent = current; }

    // A culled spatial, and everything below it, is never drawn.
    bool IsCulled() const { return mCulled; }
    void SetCulled(bool culled) { mCulled = culled; }

    // The geometric update at the application time (seconds): runs the controllers of this
    // spatial (none at -Math::MAX_REAL, so that a pure transform update runs nothing), derives the
    // world transformation from the parent's and the local one, does the same for the children,
    // then the world bounds bottom up. An initiator also refreshes the bounds of its ancestors.
    void UpdateGS(double appTime = -static_cast<double>(Math::MAX_REAL), bool initiator = true);
    // Merges the world bounds from the parent up to the root again.
    void UpdateBoundToRoot();

    // Render states, at most one of each kind: setting one replaces the kind's earlier state.
    void SetGlobalState(GlobalState* state);
    // The state of that kind set here, or null.
    GlobalState* GetGlobalState(GlobalState::StateType type) const;
    void RemoveGlobalState(GlobalState::StateType type);
    void RemoveAllGlobalStates();
    int GetGlobalStateQuantity() const { return static_cast<int>(mGlobalStates.size()); }
    GlobalState* GetGlobalStateAt(int i) const;

    // Lights that light this spatial and everything below it (each once).
    void SetLight(Light* light);
    int GetLightQuantity() const { return static_cast<int>(mLights.size()); }
    Light* GetLight(int i) const;
    void RemoveLight(Light* light);
    void RemoveAllLights();

    // Effects of this spatial, drawn in order; GetEffect/SetEffect are the first (the usual one).
    Effect* GetEffect() const { return GetEffect(0); }
    Effect* GetEffect(int i) const;
    int GetEffectQuantity() const { return static_cast<int>(mEffects.size()); }
    // Replaces every effect by this one (null removes them all).
    void SetEffect(Effect* effect);
    void AttachEffect(Effect* effect);
    void DetachEffect(Effect* effect);

    // The render-state update: every geometry below (or this one) records the state of each kind
    // nearest above it (its own first) and every light on its path from the root.
    void UpdateRS();

    // Stream part after the Object part: local and world transformations, the world bound
    // (centre, radius), the flags world is current, world bound is current and culled, then the
    // links of the global states, the lights and the effects (each a count and the ids).
    bool Load(Stream& stream, StreamLink* link) override;
    bool Link(Stream& stream, StreamLink* link) override;
    bool Register(Stream& stream) const override;
    bool Save(Stream& stream) const override;
    std::unique_ptr<StringTree> SaveStrings() const override;
    int GetMemoryUsed() const override;
    int GetDiskUsed() const override;

protected:
    Spatial() = default;

    friend class Node;
    // Derives the world transformation (after the controllers ran); a node goes on with its
    // children.
    virtual void UpdateWorldData(double appTime);
    virtual void UpdateWorldBound() = 0;
    // Collects the states and lights that apply from the root down to (not including) this one.
    void GatherStatesFromAncestors(std::vector<GlobalState*>& states, std::vector<Light*>& lights) const;
    virtual void UpdateState(std::vector<GlobalState*>& states, std::vector<Light*>& lights) = 0;
    // Pushes this spatial's own states and lights; PopStates undoes it.
    void PushStates(std::vector<GlobalState*>& states, std::vector<Light*>& lights, std::vector<GlobalState*>& saved,
                    size_t& lightCount) const;
    void PopStates(std::vector<GlobalState*>& states, std::vector<Light*>& lights, const std::vector<GlobalState*>& saved,
                   size_t lightCount) const;

    Transformation mLocal;
    Transformation mWorld;
    Sphere mWorldBound;

private:
    Node* mpParent = nullptr;
    bool mWorldIsCurrent = false;
    bool mWorldBoundIsCurrent = false;
    bool mCulled = false;
    std::vector<Pointer<GlobalState>> mGlobalStates;
    std::vector<Pointer<Light>> mLights;
    std::vector<Pointer<Effect>> mEffects;
};

} // namespace Du3
