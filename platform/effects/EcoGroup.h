#pragma once

#include "platform/foundation/object/Pointer.h"
#include "platform/foundation/scene/Node.h"
#include "platform/utility/Random.h"
#include "runtime/String.h"

class TiXmlElement;

// One kind of instance of an ecosystem: a template taken from the ecosystem's model and the
// variation of its copies. The derived groups decide what holds each copy (a billboard that turns
// to the camera, a compound model turned about its up axis, a fan flag that waves).
//
// Attributes of the group element, all optional:
//   object    name of the template inside the model (default: the whole model)
//   weight    share of the ecosystem's instances that this group gets, 0 to 1e6 (default 1)
//   minscale  smallest uniform scale of a copy, 0.01 to 100 (default 1)
//   maxscale  largest scale, 0.01 to 100 (default 1; below minscale it is taken as minscale)
// Copies share the template's vertex, normal and index arrays, effects and render states, so a
// thousand trees cost one set of vertices and one texture; they carry no controllers.
class EcoGroup {
public:
    virtual ~EcoGroup() = default;

    // Reads the element (null: all defaults) and finds the template in the model. The random
    // generator draws each copy's variation and must outlive the group. An attribute that is
    // unknown or out of range is logged and keeps its default. False, logged, without a model or
    // when the model holds no such object: the group then makes no instances.
    bool Init(const TiXmlElement* element, Du3::Node* model, Random& random);

    bool IsValid() const { return mspTemplate != nullptr; }
    float GetWeight() const { return mWeight; }
    float GetMinScale() const { return mMinScale; }
    float GetMaxScale() const { return mMaxScale; }
    Du3::Spatial* GetTemplate() const { return mspTemplate; }

    // A new copy standing at the position (its holder's local translation), with a scale drawn
    // from [minscale, maxscale] and a turn about y drawn from [0, 2 pi); null before a good Init.
    Du3::Pointer<Du3::Node> CreateInstance(const Vector3& position);

    // A copy of the spatial and everything below it that shares the template's data: nodes,
    // billboards and meshes are new objects; arrays, effects, states and lights are the same.
    // Spatials of any other class are left out.
    static Du3::Pointer<Du3::Spatial> CloneSharingData(const Du3::Spatial* spatial);

protected:
    // The node that holds one copy, turned by the drawn angle (radians) where the kind turns.
    virtual Du3::Pointer<Du3::Node> MakeHolder(float turn) = 0;

    Random* mpRandom = nullptr;

private:
    Du3::Pointer<Du3::Spatial> mspTemplate;
    float mWeight = 1.0f;
    float mMinScale = 1.0f;
    float mMaxScale = 1.0f;
};
