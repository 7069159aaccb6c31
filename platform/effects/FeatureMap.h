#pragma once

#include "platform/engine/FileIO.h"
#include "platform/foundation/math/Vector2.h"
#include "platform/image/Image.h"
#include "platform/utility/Random.h"
#include "runtime/String.h"

#include <vector>

namespace Du3 {
class TriMesh;
}

// A grey-level picture laid over a world rectangle in x and z: the track's skiable area (the race
// disqualifies below 128) and the ecosystems' density maps. The rectangle is the x-z extent of a
// mesh's world vertices; image column 0 lies at the smallest x, row 0 (the top row) at the
// smallest z. Of a colour picture the first channel counts.
class FeatureMap {
public:
    // Reads the picture through the file access. A missing or unreadable picture, a missing
    // mesh or one without extent is a logged error and a map that answers 0 everywhere.
    FeatureMap(const String& fileName, const FileIO& fileIO, const Du3::TriMesh* mesh);
    FeatureMap(ImagePtr image, const Vector2& worldSize, const Vector2& worldOffset);

    bool IsValid() const { return mWidth > 0; }
    // The grey value (0..255) of the texel under (x, z); 0 outside the rectangle.
    int GetFeature(float x, float z) const;
    const Vector2& GetWorldSize() const { return mWorldSize; }
    const Vector2& GetWorldOffset() const { return mWorldOffset; }

    // Prepares SamplePosition: texels are drawn in proportion to their grey value.
    void CalculateDistribution();
    // A world position (x, z) drawn from the distribution, uniform inside its texel; false
    // before CalculateDistribution or when every texel is 0.
    bool SamplePosition(Random& random, float& x, float& z) const;
    // True after CalculateDistribution when some texel is above 0.
    bool HasDistribution() const { return !mCumulative.empty() && mCumulative.back() > 0; }
    // The world area (x-z) of the texels above 0: what placement from this map can cover.
    double GetCoveredArea() const;

private:
    void SetImage(const ImagePtr& image);

    std::vector<unsigned char> mGrey;
    int mWidth = 0;
    int mHeight = 0;
    Vector2 mWorldSize;
    Vector2 mWorldOffset;
    std::vector<uint64_t> mCumulative;
};
