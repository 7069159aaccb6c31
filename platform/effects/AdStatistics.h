#pragma once

#include "platform/foundation/math/Vector2.h"
#include "platform/foundation/object/Pointer.h"
#include "platform/foundation/scene/Spatial.h"
#include "runtime/String.h"

#include <vector>

namespace Du3 {
class Camera;
class Effect;
class TriMesh;
} // namespace Du3

// Measures how long and how large the track's advertising rectangles are seen. An ad rectangle
// is a region [u0, u1] x [v0, v1] of a named texture: every triangle of the scene textured with
// that texture (by name, ASCII letter case ignored, the rule texture replacements use) whose
// uv centroid lies in the region belongs to the ad. Several rectangles may share one ad id; the
// statistics are kept per id.
//
// Each Update measures with the camera: a triangle counts where it lies inside the view frustum
// and shows the camera the side the renderer draws (its cull state), its size being the part of
// the view it covers after clipping to the frustum, as a fraction of the view (0 to 1, the same
// at any resolution). Culled subtrees are not seen. Hiding behind other geometry is not
// measured: an ad behind a hill counts as seen.
class AdStatistics {
public:
    // What is known of one ad id. Times are race time in seconds.
    struct AdRecord {
        int id = 0;
        int group = 0;
        // The race time during which some part of the ad was in view.
        double seenSeconds = 0.0;
        // The view fraction integrated over race time (fraction x seconds): a quarter of the
        // view for two seconds is 0.5.
        double sizeSeconds = 0.0;
        // The largest fraction of the view the ad covered in one update.
        float largestSize = 0.0f;
        // The fraction it covered at the last update.
        float currentSize = 0.0f;
    };

    // The scene whose ads are measured (held; null: nothing is ever seen).
    explicit AdStatistics(Du3::Spatial* root);

    // Registers a rectangle of the texture as part of the ad id (in the given group; a later
    // rectangle of a known id keeps the group the id was first given). The corners may come in
    // either order. False (logged) for an empty texture name or corners that are not finite.
    bool AddAdRect(int group, int id, const String& texture, float u0, float v0, float u1, float v1);

    // Measures the ads in the camera's view now and credits the race time passed since the
    // previous update (the first update only starts the clock; a clock that went back credits
    // nothing and restarts from the new time). The scene's world data and render states must be
    // current (after UpdateGS and UpdateRS), as for drawing.
    void Update(const Du3::Camera* camera, double raceTime);

    int GetAdQuantity() const { return static_cast<int>(mAds.size()); }
    // The ads in the order their ids were first registered; null outside the range.
    const AdRecord* GetAd(int index) const;
    const AdRecord* FindAd(int id) const;

private:
    struct AdRect {
        String texture;
        float uMin, vMin, uMax, vMax;
        size_t ad;
    };
    struct View;
    // A point in camera coordinates: along right, along up, along the view direction.
    struct ViewPoint {
        double r, u, d;
    };
    // An ad rectangle on a mesh's texture, with the uv set that texture is drawn with.
    struct Candidate {
        const AdRect* rect;
        const std::vector<Vector2>* uv;
    };

    void MeasureSpatial(const Du3::Spatial& spatial, const Du3::Effect* inherited, const View& view);
    void MeasureMesh(const Du3::TriMesh& mesh, const Du3::Effect& effect, const View& view);

    Du3::Pointer<Du3::Spatial> mspRoot;
    std::vector<AdRect> mRects;
    std::vector<AdRecord> mAds;
    // This update's size per ad, in the order of mAds.
    std::vector<double> mFrameSizes;
    // Working space of the measurement, kept between updates so that a frame allocates nothing
    // per mesh or per triangle.
    std::vector<Candidate> mCandidates;
    std::vector<size_t> mCredited;
    std::vector<ViewPoint> mPolygon;
    std::vector<ViewPoint> mClipped;
    double mLastTime = 0.0;
    bool mStarted = false;
};
