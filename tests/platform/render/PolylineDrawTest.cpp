#include "platform/foundation/scene/Light.h"
#include "platform/foundation/scene/Polyline.h"
#include "platform/foundation/scene/TriMesh.h"
#include "tests/platform/render/OffscreenSceneTest.h"
#include "tests/support/FrameForViewing.h"

#include <gtest/gtest.h>

using namespace Du3;

namespace {

using PolylineDrawTest = OffscreenSceneTest;

constexpr Rgba kLineRed{255, 0, 0, 255};
constexpr Rgba kLineBlack{0, 0, 0, 255};

Pointer<Polyline> RedLine(Polyline* line)
{
    auto* material = new MaterialState;
    material->Emissive = ColorRGBA(1, 0, 0, 1);
    // Lines are unlit: the diffuse colour and the light below must not show.
    material->Diffuse = ColorRGBA(0, 1, 0, 1);
    line->SetGlobalState(material);
    return line;
}

int RedIn(const std::vector<unsigned char>& frame, int x0, int y0, int x1, int y1)
{
    int count = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x)
            count += PixelAt(frame, OffscreenSceneTest::kSize, x, y) == kLineRed;
    }
    return count;
}

// The unit square [-1, 1]^2 at z = 0 spans pixels 19.2 to 44.8 on both axes (see the fixture).
TEST_F(PolylineDrawTest, AClosedSquareDrawsItsFourEdgesAndNothingInside)
{
    auto* light = new Light(Light::LT_DIRECTIONAL);
    light->Diffuse = ColorRGBA(0, 0, 1, 1);
    light->SetDirection(Vector3(0, 0, -1));
    root->SetLight(light);
    root->AttachChild(RedLine(new Polyline(new Vector3Array({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}))));
    const std::vector<unsigned char>& drawn = Render();
    SaveFrameForViewing(drawn, kSize, kSize, "polyline-square");

    // Each edge is one pixel wide, in rows (or columns) 18 to 20 and 43 to 45, and red along all of
    // its inner span.
    EXPECT_GE(RedIn(drawn, 22, 18, 42, 21), 20) << "top edge (y = 1)";
    EXPECT_GE(RedIn(drawn, 22, 43, 42, 46), 20) << "bottom edge";
    EXPECT_GE(RedIn(drawn, 18, 22, 21, 42), 20) << "left edge";
    EXPECT_GE(RedIn(drawn, 43, 22, 46, 42), 20) << "right edge";
    EXPECT_LE(RedIn(drawn, 22, 18, 42, 21), 20 * 2) << "no thicker than a line";
    EXPECT_TRUE(RegionIs(drawn, kSize, 21, 21, 43, 43, kLineBlack)) << "nothing inside";
    EXPECT_TRUE(RegionIs(drawn, kSize, 0, 0, kSize, 17, kLineBlack)) << "nothing outside";
    EXPECT_TRUE(RegionIs(drawn, kSize, 0, 47, kSize, kSize, kLineBlack)) << "nothing outside";
}

TEST_F(PolylineDrawTest, SegmentsFollowTheirWorldTransformationAndTheDepthTest)
{
    // One horizontal segment moved up by one unit: the picture's row of y = 1.
    Pointer<Polyline> segment = RedLine(new Polyline(new Vector3Array({{-1, 0, 0}, {1, 0, 0}, {5, 5, 5}}),
                                                     new IntArray({0, 1, 2, 7})));
    segment->SetLocalTranslate(Vector3(0, 1, 0));
    root->AttachChild(segment);
    const std::vector<unsigned char>& drawn = Render();
    SaveFrameForViewing(drawn, kSize, kSize, "polyline-segment");
    EXPECT_GE(RedIn(drawn, 22, 18, 42, 21), 20) << "the segment at y = 1";
    EXPECT_EQ(RedIn(drawn, 0, 21, kSize, kSize), 0) << "the pair naming no vertex is left out";

    // A grey square in front of the segment, drawn before it, hides it.
    Pointer<Vector3Array> quad = new Vector3Array({{-2, 0, 1}, {2, 0, 1}, {2, 2, 1}, {-2, 2, 1}});
    Pointer<TriMesh> front = new TriMesh(quad, new IntArray({0, 1, 2, 0, 2, 3}));
    Paint(*front, ColorRGBA(0.5f, 0.5f, 0.5f, 1));
    root->InsertChild(0, front);
    EXPECT_EQ(RedIn(Render(), 0, 0, kSize, kSize), 0);
}

} // namespace
