#pragma once

#include "platform/foundation/scene/SharedArray.h"
#include "platform/foundation/scene/Spatial.h"

namespace Du3 {

// A drawable leaf: shared vertex and normal arrays (normals may be absent), a model bound around
// the vertices, and what the render-state update recorded for it (the state of each kind that
// applies and the lights on its path).
class Geometry : public Spatial {
    DU3_DECLARE_RTTI
public:
    ~Geometry() override;

    Vector3Array* GetVertices() const { return mspVertices; }
    Vector3Array* GetNormals() const { return mspNormals; }
    void SetVertices(Vector3Array* vertices) { mspVertices = vertices; }
    void SetNormals(Vector3Array* normals) { mspNormals = normals; }
    int GetVertexQuantity() const { return mspVertices ? mspVertices->GetQuantity() : 0; }

    const Sphere& GetModelBound() const { return mModelBound; }
    // The model update after the vertices changed: the model bound, and the normals where the
    // class derives them and updateNormals is set.
    virtual void UpdateMS(bool updateNormals = true);

    // After UpdateRS: the state of the kind that applies (null: the default), and the lights.
    GlobalState* GetState(GlobalState::StateType type) const;
    const std::vector<Light*>& GetLights() const { return mLights; }

    // Stream part after the Spatial part: the links of the vertices and the normals, then the
    // model bound (centre, radius). Link refuses normals whose count differs from the vertices'.
    bool Load(Stream& stream, StreamLink* link) override;
    bool Link(Stream& stream, StreamLink* link) override;
    bool Register(Stream& stream) const override;
    bool Save(Stream& stream) const override;
    std::unique_ptr<StringTree> SaveStrings() const override;
    int GetMemoryUsed() const override;
    int GetDiskUsed() const override;

protected:
    Geometry() = default;
    Geometry(Vector3Array* vertices, Vector3Array* normals);

    void UpdateWorldBound() override;
    void UpdateState(std::vector<GlobalState*>& states, std::vector<Light*>& lights) override;

    Pointer<Vector3Array> mspVertices;
    Pointer<Vector3Array> mspNormals;
    Sphere mModelBound;

private:
    // Plain pointers: valid while the states and lights stay attached above (until the next
    // UpdateRS after a change).
    std::vector<GlobalState*> mStates;
    std::vector<Light*> mLights;
};

} // namespace Du3
