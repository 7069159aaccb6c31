#pragma once

#include "platform/foundation/scene/Geometry.h"

namespace Du3 {

// A triangle mesh: a shared index array of triples into the vertices. With normal generation on,
// UpdateMS(true) derives the vertex normals (area-weighted face normals, counter-clockwise front).
class TriMesh : public Geometry {
    DU3_DECLARE_STREAM
public:
    TriMesh() = default;
    // generateNormals: derive the normals now and on UpdateMS(true); cachedNormals is accepted for
    // callers that name both flags and changes nothing here.
    TriMesh(Vector3Array* vertices, IntArray* indices, bool generateNormals = false, bool cachedNormals = false);

    IntArray* GetIndices() const { return mspIndices; }
    void SetIndices(IntArray* indices) { mspIndices = indices; }
    virtual int GetTriangleQuantity() const;
    // The vertex indices of triangle i; false outside the range.
    virtual bool GetTriangle(int i, int& v0, int& v1, int& v2) const;
    // The model-space corners of triangle i; false outside the range.
    bool GetModelTriangle(int i, Vector3& p0, Vector3& p1, Vector3& p2) const;
    bool GeneratesNormals() const { return mGenerateNormals; }

    void UpdateMS(bool updateNormals = true) override;

    // Stream part after the Geometry part: the index array's link and the normal generation flag.
    // Link refuses an index count that is not a multiple of 3 and an index outside the vertices.
    bool Load(Stream& stream, StreamLink* link) override;
    bool Link(Stream& stream, StreamLink* link) override;
    bool Register(Stream& stream) const override;
    bool Save(Stream& stream) const override;
    std::unique_ptr<StringTree> SaveStrings() const override;
    int GetMemoryUsed() const override;
    int GetDiskUsed() const override;

protected:
    void GenerateNormals();

    Pointer<IntArray> mspIndices;
    bool mGenerateNormals = false;
};

} // namespace Du3
