/*
 * Implements the scene-graph base. The geometric update derives the world transformation, then the
 * bound, and an initiator then refreshes its ancestors' bounds. Each spatial holds render states
 * (one per kind), lights (no duplicates) and effects. The render-state update replays every
 * ancestor's push from the root down before this spatial handles its own. Streaming keeps one
 * field order across Load, Save and GetDiskUsed, and Link cleans and checks the resolved
 * references.
 */
#include "platform/foundation/scene/Spatial.h"

#include "platform/foundation/scene/Effect.h"
#include "platform/foundation/scene/Light.h"
#include "platform/foundation/scene/Node.h"

#include <algorithm>

namespace Du3 {

DU3_IMPLEMENT_RTTI(Spatial, "Spatial", Object)

Spatial::~Spatial() = default;

// The order matters: the bound is merged from the world transformation derived just before, and
// the ancestors can only refresh theirs once this bound is current. With initiator false the
// ancestors' bounds stay as they were.
void Spatial::UpdateGS(double appTime, bool initiator)
{
    UpdateWorldData(appTime);
    UpdateWorldBound();
    if (initiator)
        UpdateBoundToRoot();
}

void Spatial::UpdateBoundToRoot()
{
    // Nearest parent first, so each ancestor merges a child bound already refreshed by this loop;
    // the root comes last.
    for (Node* parent = mpParent; parent; parent = parent->mpParent)
        parent->UpdateWorldBound();
}

void Spatial::UpdateWorldData(double appTime)
{
    // -MAX_REAL asks for a transform update alone.
    if (appTime != -static_cast<double>(Math::MAX_REAL))
        UpdateControllers(appTime);
    // With the flag set, the directly set world transformation is kept. Otherwise a root copies
    // its local one and a child composes its parent's world with its local one. Example: parent
    // world translate (5,0,0) and child local translate (1,0,0), both with identity rotation and
    // scale, give a child world translate of (6,0,0).
    if (!mWorldIsCurrent)
        mWorld = mpParent ? Transformation::Product(mpParent->mWorld, mLocal) : mLocal;
}

void Spatial::SetGlobalState(GlobalState* state)
{
    // Null is never stored, so the loops over held states can dereference each entry.
    if (!state)
        return;
    for (Pointer<GlobalState>& held : mGlobalStates) {
        // Replacing in place keeps the list order and the one-per-kind rule.
        if (held->GetStateType() == state->GetStateType()) {
            held = state;
            return;
        }
    }
    mGlobalStates.emplace_back(state);
}

GlobalState* Spatial::GetGlobalState(GlobalState::StateType type) const
{
    for (const Pointer<GlobalState>& held : mGlobalStates) {
        if (held->GetStateType() == type)
            return held;
    }
    return nullptr;
}

void Spatial::RemoveGlobalState(GlobalState::StateType type)
{
    // Removes every state of the kind; through SetGlobalState there is at most one.
    std::erase_if(mGlobalStates, [type](const Pointer<GlobalState>& held) { return held->GetStateType() == type; });
}

void Spatial::RemoveAllGlobalStates()
{
    mGlobalStates.clear();
}

GlobalState* Spatial::GetGlobalStateAt(int i) const
{
    // Out-of-range indices, negatives included, answer null.
    return i >= 0 && i < GetGlobalStateQuantity() ? mGlobalStates[static_cast<size_t>(i)].Get() : nullptr;
}

void Spatial::SetLight(Light* light)
{
    // Null and a light already held are ignored, so each light appears once.
    if (!light || std::find(mLights.begin(), mLights.end(), light) != mLights.end())
        return;
    mLights.emplace_back(light);
}

Light* Spatial::GetLight(int i) const
{
    return i >= 0 && i < GetLightQuantity() ? mLights[static_cast<size_t>(i)].Get() : nullptr;
}

void Spatial::RemoveLight(Light* light)
{
    std::erase_if(mLights, [light](const Pointer<Light>& held) { return held == light; });
}

void Spatial::RemoveAllLights()
{
    mLights.clear();
}

Effect* Spatial::GetEffect(int i) const
{
    return i >= 0 && i < GetEffectQuantity() ? mEffects[static_cast<size_t>(i)].Get() : nullptr;
}

void Spatial::SetEffect(Effect* effect)
{
    // Holding the effect before the clear keeps it alive when this list held it, so
    // SetEffect(GetEffect()) leaves the effect attached.
    Pointer<Effect> kept = effect;
    mEffects.clear();
    if (effect)
        mEffects.push_back(kept);
}

void Spatial::AttachEffect(Effect* effect)
{
    // A new effect goes last, so it is drawn after the ones already attached.
    if (effect && std::find(mEffects.begin(), mEffects.end(), effect) == mEffects.end())
        mEffects.emplace_back(effect);
}

void Spatial::DetachEffect(Effect* effect)
{
    std::erase_if(mEffects, [effect](const Pointer<Effect>& held) { return held == effect; });
}

void Spatial::UpdateRS()
{
    std::vector<GlobalState*> states;
    std::vector<Light*> lights;
    // UpdateState receives the ancestors' states and lights without this spatial's own.
    GatherStatesFromAncestors(states, lights);
    UpdateState(states, lights);
}

void Spatial::GatherStatesFromAncestors(std::vector<GlobalState*>& states, std::vector<Light*>& lights) const
{
    // The path is collected parent first and replayed from the root down, so a nearer ancestor's
    // state of a kind overwrites a farther one. Example: root and parent both set kind k, and the
    // parent's state remains.
    std::vector<const Spatial*> path;
    for (const Spatial* ancestor = mpParent; ancestor; ancestor = ancestor->mpParent)
        path.push_back(ancestor);
    // One slot per kind, indexed by state type, null where no ancestor sets that kind.
    states.assign(GlobalState::MAX_STATE, nullptr);
    lights.clear();
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        // Ancestors are never popped here, so the saved copy and light count are thrown away.
        std::vector<GlobalState*> saved;
        size_t lightCount = 0;
        (*it)->PushStates(states, lights, saved, lightCount);
    }
}

void Spatial::PushStates(std::vector<GlobalState*>& states, std::vector<Light*>& lights, std::vector<GlobalState*>& saved,
                         size_t& lightCount) const
{
    // A vector of the wrong size is reset to all null, so indexing by state type stays in range.
    if (states.size() != GlobalState::MAX_STATE)
        states.assign(GlobalState::MAX_STATE, nullptr);
    // The copy and the light count let PopStates restore exactly what was there before this push.
    saved = states;
    lightCount = lights.size();
    for (const Pointer<GlobalState>& state : mGlobalStates)
        states[state->GetStateType()] = state;
    for (const Pointer<Light>& light : mLights) {
        // Lights from above come first; this spatial's are appended unless already present.
        if (std::find(lights.begin(), lights.end(), light.Get()) == lights.end())
            lights.push_back(light);
    }
}

void Spatial::PopStates(std::vector<GlobalState*>& states, std::vector<Light*>& lights, const std::vector<GlobalState*>& saved,
                        size_t lightCount) const
{
    states = saved;
    // PushStates only appends lights, so cutting back to the saved count removes just its
    // additions.
    lights.resize(lightCount);
}

bool Spatial::Load(Stream& stream, StreamLink* link)
{
    // Read in the order Save writes. The links are only ids here and become objects in Link.
    Object::Load(stream, link);
    mLocal.Load(stream);
    mWorld.Load(stream);
    stream.Read(mWorldBound.center);
    stream.Read(mWorldBound.radius);
    stream.Read(mWorldIsCurrent);
    stream.Read(mWorldBoundIsCurrent);
    stream.Read(mCulled);
    ReadLinks(stream, link, mGlobalStates);
    ReadLinks(stream, link, mLights);
    ReadLinks(stream, link, mEffects);
    // Failures of the reads above are not checked one by one; the stream's state covers them.
    return stream.IsOK();
}

bool Spatial::Link(Stream& stream, StreamLink* link)
{
    if (!Object::Link(stream, link) || !ResolveLinks(stream, link, mGlobalStates) || !ResolveLinks(stream, link, mLights) ||
        !ResolveLinks(stream, link, mEffects))
        return false;
    // Empty references (objects a factory made none of) are dropped; two states of one kind
    // would leave the one that applies undecided.
    std::erase_if(mGlobalStates, [](const Pointer<GlobalState>& state) { return !state; });
    std::erase_if(mLights, [](const Pointer<Light>& light) { return !light; });
    std::erase_if(mEffects, [](const Pointer<Effect>& effect) { return !effect; });
    // Each state is compared with those before it, and a repeated kind fails the whole link.
    for (size_t i = 0; i < mGlobalStates.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (mGlobalStates[i]->GetStateType() == mGlobalStates[j]->GetStateType())
                return stream.Fail("two render states of one kind");
        }
    }
    return true;
}

bool Spatial::Register(Stream& stream) const
{
    if (!Object::Register(stream))
        return false;
    // Each held object is registered so that it is written along with this spatial.
    RegisterLinks(stream, mGlobalStates);
    RegisterLinks(stream, mLights);
    RegisterLinks(stream, mEffects);
    return true;
}

bool Spatial::Save(Stream& stream) const
{
    Object::Save(stream);
    mLocal.Save(stream);
    mWorld.Save(stream);
    stream.Write(mWorldBound.center);
    stream.Write(mWorldBound.radius);
    stream.Write(mWorldIsCurrent);
    stream.Write(mWorldBoundIsCurrent);
    stream.Write(mCulled);
    WriteLinks(stream, mGlobalStates);
    WriteLinks(stream, mLights);
    WriteLinks(stream, mEffects);
    return stream.IsOK();
}

std::unique_ptr<StringTree> Spatial::SaveStrings() const
{
    auto tree = TypeTree(*this, TYPE, Object::SaveStrings());
    for (const Pointer<GlobalState>& state : mGlobalStates)
        tree->Append(state->SaveStrings());
    for (const Pointer<Light>& light : mLights)
        tree->Append(light->SaveStrings());
    for (const Pointer<Effect>& effect : mEffects)
        tree->Append(effect->SaveStrings());
    return tree;
}

int Spatial::GetMemoryUsed() const
{
    // Counts only this object's own size, not the vectors' storage or the objects they hold.
    return Object::GetMemoryUsed() + static_cast<int>(sizeof(Spatial) - sizeof(Object));
}

int Spatial::GetDiskUsed() const
{
    // Two transformations, the bound's centre and 4-byte radius, three one-byte flags, and for
    // each of the three link lists a 4-byte count plus 4 bytes per id. Example: 2 states, 1 light
    // and no effects give 4 * (3 + 3) = 24 bytes of links.
    return Object::GetDiskUsed() + 2 * Transformation::DISK_SIZE + Stream::VECTOR3_SIZE + 4 + 3 +
           4 * static_cast<int>(3 + mGlobalStates.size() + mLights.size() + mEffects.size());
}

} // namespace Du3
