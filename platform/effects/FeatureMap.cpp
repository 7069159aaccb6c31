/*
 * Builds a grey grid from a picture laid over a world rectangle in x and z, and answers point
 * lookups, covered area and weighted random positions. Both constructors end in SetImage, which
 * alone sets the width that IsValid tests. Any failure before that point leaves the map empty.
 * CalculateDistribution must run before SamplePosition; it turns the grey values into running sums
 * that a single draw searches.
 */
#include "platform/effects/FeatureMap.h"

#include "platform/foundation/scene/TriMesh.h"
#include "platform/image/ImageLoader.h"
#include "runtime/Log.h"

#include <algorithm>
#include <cmath>
#include <limits>

FeatureMap::FeatureMap(const String& fileName, const FileIO& fileIO, const Du3::TriMesh* mesh)
{
    if (!mesh || !mesh->GetVertices() || mesh->GetVertexQuantity() == 0) {
        LogError("FeatureMap: no mesh for %s", fileName.c_str());
        return;
    }
    const Du3::Transformation& world = mesh->GetWorld();
    // Starting from the float extremes, the first vertex sets all four bounds.
    float minX = std::numeric_limits<float>::max(), minZ = minX;
    float maxX = -minX, maxZ = -minX;
    for (const Vector3& v : mesh->GetVertices()->GetData()) {
        Vector3 p = world.ApplyForward(v);
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minZ = std::min(minZ, p.z);
        maxZ = std::max(maxZ, p.z);
    }
    // A flat mesh, or one with a NaN or overflowing extent, is refused before the picture is
    // loaded.
    if (!(maxX > minX) || !(maxZ > minZ) || !std::isfinite(maxX - minX) || !std::isfinite(maxZ - minZ)) {
        LogError("FeatureMap: mesh for %s has no extent", fileName.c_str());
        return;
    }
    ImagePtr image = ImageLoader::Load(fileIO.GetResourceReader(), fileName);
    if (!image) {
        LogError("FeatureMap: cannot load %s", fileName.c_str());
        return;
    }
    mWorldSize = Vector2(maxX - minX, maxZ - minZ);
    mWorldOffset = Vector2(minX, minZ);
    SetImage(image);
}

FeatureMap::FeatureMap(ImagePtr image, const Vector2& worldSize, const Vector2& worldOffset)
    : mWorldSize(worldSize), mWorldOffset(worldOffset)
{
    if (!(worldSize.x > 0.0f) || !(worldSize.y > 0.0f)) {
        LogError("FeatureMap: world rectangle has no extent");
        return;
    }
    SetImage(image);
}

void FeatureMap::SetImage(const ImagePtr& image)
{
    // A bad picture returns before mWidth is set, so the map stays invalid.
    if (!image || !image->GetData(0) || image->GetWidth(0) <= 0 || image->GetHeight(0) <= 0)
        return;
    size_t channels = static_cast<size_t>(image->GetBytesPerPixel());
    size_t count = static_cast<size_t>(image->GetWidth(0)) * static_cast<size_t>(image->GetHeight(0));
    // The data must hold a whole first level: width * height pixels of channels bytes each.
    if (channels == 0 || image->GetDataSize(0) < count * channels)
        return;
    const unsigned char* data = image->GetData(0);
    mGrey.resize(count);
    for (size_t i = 0; i < count; ++i)
        mGrey[i] = data[i * channels];
    mWidth = image->GetWidth(0);
    mHeight = image->GetHeight(0);
}

int FeatureMap::GetFeature(float x, float z) const
{
    if (!IsValid())
        return 0;
    float u = (x - mWorldOffset.x) / mWorldSize.x;
    float v = (z - mWorldOffset.y) / mWorldSize.y;
    // Written so that NaN fails too.
    if (!(u >= 0.0f && u < 1.0f && v >= 0.0f && v < 1.0f))
        return 0;
    // For example, a map 256 texels wide read at u = 0.5 gives column 128. The min guards a
    // product that rounds up to the width.
    int column = std::min(static_cast<int>(u * static_cast<float>(mWidth)), mWidth - 1);
    int row = std::min(static_cast<int>(v * static_cast<float>(mHeight)), mHeight - 1);
    return mGrey[static_cast<size_t>(row) * static_cast<size_t>(mWidth) + static_cast<size_t>(column)];
}

void FeatureMap::CalculateDistribution()
{
    // Each entry is the sum of all grey values up to and including its texel. For example, greys
    // 0, 3, 0, 2 give 0, 3, 3, 5.
    mCumulative.resize(mGrey.size());
    uint64_t sum = 0;
    for (size_t i = 0; i < mGrey.size(); ++i) {
        sum += mGrey[i];
        mCumulative[i] = sum;
    }
}

double FeatureMap::GetCoveredArea() const
{
    if (!IsValid())
        return 0.0;
    // Only zero versus non-zero counts here, not how grey a texel is.
    auto covered = std::count_if(mGrey.begin(), mGrey.end(), [](unsigned char grey) { return grey > 0; });
    // For example, 1000 of 4000 texels above 0 on a 200 by 100 rectangle give 5000.
    return static_cast<double>(covered) / static_cast<double>(mGrey.size()) * static_cast<double>(mWorldSize.x) *
           static_cast<double>(mWorldSize.y);
}

bool FeatureMap::SamplePosition(Random& random, float& x, float& z) const
{
    if (mCumulative.empty() || mCumulative.back() == 0)
        return false;
    uint64_t total = mCumulative.back();
    // total is below 2^40, so the modulo bias is negligible against 64 random bits.
    uint64_t pick = random.GetUInt64() % total;
    // upper_bound finds the first sum above pick, so each texel is hit by as many picks as its
    // grey value. With sums 0, 3, 3, 5, picks 0 to 2 give texel 1 and picks 3 to 4 give texel 3.
    // Texels of 0 are never chosen.
    size_t texel = static_cast<size_t>(std::upper_bound(mCumulative.begin(), mCumulative.end(), pick) -
                                       mCumulative.begin());
    // Texels are in row order, as SetImage stored them.
    int column = static_cast<int>(texel % static_cast<size_t>(mWidth));
    int row = static_cast<int>(texel / static_cast<size_t>(mWidth));
    // u and v each take one more draw, which picks the spot inside the texel.
    float u = (static_cast<float>(column) + static_cast<float>(random.GetDouble())) / static_cast<float>(mWidth);
    float v = (static_cast<float>(row) + static_cast<float>(random.GetDouble())) / static_cast<float>(mHeight);
    // Rounding must not carry a point onto the far edge, which lies outside the rectangle.
    const float below1 = std::nextafter(1.0f, 0.0f);
    u = std::min(u, below1);
    v = std::min(v, below1);
    // Since u and v stay below 1, the point lies inside the rectangle, where GetFeature reads this
    // same texel.
    x = mWorldOffset.x + u * mWorldSize.x;
    z = mWorldOffset.y + v * mWorldSize.y;
    return true;
}
