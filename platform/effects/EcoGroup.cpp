/*
 * Reads a group's attributes, finds its template in the model, and makes copies of it.
 * CreateInstance draws a scale and a turn, asks the derived class for a holder node, places and
 * scales the holder, and hangs below it a clone that shares the template's data. Init must succeed
 * before CreateInstance yields anything.
 */
#include "platform/effects/EcoGroup.h"

#include "platform/engine/AttributeChecker.h"
#include "platform/foundation/math/Math.h"
#include "platform/foundation/scene/BillboardNode.h"
#include "platform/foundation/scene/TriMesh.h"
#include "runtime/Log.h"

#include <algorithm>

using namespace Du3;

bool EcoGroup::Init(const TiXmlElement* element, Node* model, Random& random)
{
    // The generator is kept by address, so every later copy draws from it.
    mpRandom = &random;
    // Cleared first, so that a failed repeat of Init leaves the group invalid rather than holding
    // an earlier template.
    mspTemplate = nullptr;
    AttributeChecker checker(element);
    String object;
    checker.ReadString("object", object, false);
    checker.ReadFloat("weight", mWeight, false, 0.0f, 1e6f);
    checker.ReadFloat("minscale", mMinScale, false, 0.01f, 100.0f);
    checker.ReadFloat("maxscale", mMaxScale, false, 0.01f, 100.0f);
    checker.CheckForErrors();
    // A maxscale below minscale collapses to minscale. For example, 2 and 0.5 give a fixed scale
    // of 2.
    mMaxScale = std::max(mMaxScale, mMinScale);

    if (!model) {
        LogError("EcoGroup: no model for %s", object.IsEmpty() ? "the group" : object.c_str());
        return false;
    }
    // An empty name takes the whole model; otherwise the named object must be a spatial.
    Spatial* found = object.IsEmpty() ? model : DynamicCast<Spatial>(model->GetObjectByName(object));
    if (!found) {
        LogError("EcoGroup: model %s has no object %s", model->GetName().c_str(), object.c_str());
        return false;
    }
    mspTemplate = found;
    return true;
}

Pointer<Node> EcoGroup::CreateInstance(const Vector3& position)
{
    if (!IsValid())
        return nullptr;
    // Both draws are made for every kind, so that the sequence does not depend on the mix of groups.
    float scale = mMinScale + (mMaxScale - mMinScale) * static_cast<float>(mpRandom->GetDouble());
    float turn = Math::TWO_PI * static_cast<float>(mpRandom->GetDouble());
    Pointer<Node> holder = MakeHolder(turn);
    holder->SetLocalTranslate(position);
    // The scale goes on the holder, so the clone keeps the template's own local transformation
    // beneath it.
    holder->SetLocalScale(scale);
    holder->AttachChild(CloneSharingData(mspTemplate));
    return holder;
}

Pointer<Spatial> EcoGroup::CloneSharingData(const Spatial* spatial)
{
    Pointer<Spatial> copy;
    if (const auto* node = DynamicCast<Node>(spatial)) {
        // A billboard stays a billboard, so it keeps turning to the camera; any other node becomes
        // a plain node.
        Pointer<Node> nodeCopy = DynamicCast<BillboardNode>(spatial) ? new BillboardNode : new Node;
        for (int i = 0; i < node->GetQuantity(); ++i) {
            // Children that cannot be cloned are dropped rather than leaving empty slots.
            if (Pointer<Spatial> child = CloneSharingData(node->GetChild(i)))
                nodeCopy->AttachChild(child);
        }
        copy = nodeCopy.Get();
    } else if (const auto* mesh = DynamicCast<TriMesh>(spatial)) {
        // The constructor computes the model bound; the shared normals are the template's already.
        Pointer<TriMesh> meshCopy = new TriMesh(mesh->GetVertices(), mesh->GetIndices());
        meshCopy->SetNormals(mesh->GetNormals());
        copy = meshCopy.Get();
    } else {
        // A spatial that is neither a node nor a mesh is left out, together with everything below
        // it.
        return nullptr;
    }
    copy->SetName(spatial->GetName());
    copy->SetLocal(spatial->GetLocal());
    copy->SetCulled(spatial->IsCulled());
    // States, lights and effects are attached as the same objects, not duplicated.
    for (int i = 0; i < spatial->GetGlobalStateQuantity(); ++i)
        copy->SetGlobalState(spatial->GetGlobalStateAt(i));
    for (int i = 0; i < spatial->GetLightQuantity(); ++i)
        copy->SetLight(spatial->GetLight(i));
    for (int i = 0; i < spatial->GetEffectQuantity(); ++i)
        copy->AttachEffect(spatial->GetEffect(i));
    return copy;
}
