#pragma once

#include "platform/foundation/scene/Geometry.h"

namespace Du3 {

// Line geometry: shared vertices joined either by separate segments (an index array of pairs into
// the vertices) or as one closed strip (every vertex to the next, the last back to the first). The
// renderer draws it as lines one pixel wide, unlit, in the emissive colour of its material state.
//
// Stream part after the Geometry part: the closed flag (1 byte) and the link of the segment
// indices (0 for a closed strip). Link refuses a closed strip with indices, an odd index count and
// an index outside the vertices.
class Polyline : public Geometry {
    DU3_DECLARE_STREAM
public:
    Polyline() = default;
    // Separate segments: indices holds two vertex indices per segment.
    Polyline(Vector3Array* vertices, IntArray* segments);
    // One closed strip through the vertices in order.
    explicit Polyline(Vector3Array* vertices);

    bool IsClosed() const { return mClosed; }
    IntArray* GetSegments() const { return mspSegments; }
    // Segments drawn: the index pairs of an open polyline, the vertex count of a closed strip of at
    // least two vertices, else 0.
    int GetSegmentQuantity() const;
    // The vertex indices of segment i; false outside the range.
    bool GetSegment(int i, int& v0, int& v1) const;

    bool Load(Stream& stream, StreamLink* link) override;
    bool Link(Stream& stream, StreamLink* link) override;
    bool Register(Stream& stream) const override;
    bool Save(Stream& stream) const override;
    std::unique_ptr<StringTree> SaveStrings() const override;
    int GetMemoryUsed() const override;
    int GetDiskUsed() const override;

private:
    Pointer<IntArray> mspSegments;
    bool mClosed = false;
};

} // namespace Du3
