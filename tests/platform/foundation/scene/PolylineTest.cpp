/*
 * Tests Polyline, a set of line segments over a vertex array. With an index array it pairs the
 * indices into segments; without one it joins consecutive vertices and closes the loop. It checks
 * how segments are counted and read, that both kinds come back alike after RoundTrip and
 * SaveStream, and that LoadRefusal explains why malformed stored polylines are refused. SetUp
 * initializes the foundation so the scene factories are available.
 */
#include "platform/foundation/scene/Node.h"
#include "platform/foundation/scene/Polyline.h"
#include "tests/platform/foundation/scene/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Du3;

namespace {

class PolylineTest : public ::testing::Test {
protected:
    void SetUp() override { Main::Initialize(); }
};

// Collects every segment by index. It then checks that index GetSegmentQuantity and index -1 both
// fail, so the valid range is exactly 0 up to the quantity.
std::vector<std::pair<int, int>> SegmentsOf(const Polyline& line)
{
    std::vector<std::pair<int, int>> segments;
    for (int i = 0; i < line.GetSegmentQuantity(); ++i) {
        int a = -1, b = -1;
        EXPECT_TRUE(line.GetSegment(i, a, b));
        segments.emplace_back(a, b);
    }
    int a = -1, b = -1;
    EXPECT_FALSE(line.GetSegment(line.GetSegmentQuantity(), a, b));
    EXPECT_FALSE(line.GetSegment(-1, a, b));
    return segments;
}

TEST_F(PolylineTest, SegmentsAndClosedStripsSurviveARoundTrip)
{
    const std::vector<Vector3> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    Pointer<Node> root = new Node;
    // The indices {0, 2, 1, 3} pair up as (0, 2) and (1, 3), the square's two diagonals.
    Pointer<Polyline> segments = new Polyline(new Vector3Array(square), new IntArray({0, 2, 1, 3}));
    segments->SetName("diagonals");
    Pointer<MaterialState> red = new MaterialState;
    red->Emissive = ColorRGBA(1, 0, 0, 1);
    segments->SetGlobalState(red);
    // With no index array this is a closed strip: four vertices give four segments, the last one
    // (3, 0).
    Pointer<Polyline> strip = new Polyline(new Vector3Array(square));
    strip->SetName("outline");
    root->AttachChild(segments);
    root->AttachChild(strip);
    // The four corners centre on (0.5, 0.5, 0).
    EXPECT_EQ(segments->GetModelBound().center, Vector3(0.5f, 0.5f, 0));

    using Pairs = std::vector<std::pair<int, int>>;
    EXPECT_EQ(SegmentsOf(*segments), (Pairs{{0, 2}, {1, 3}}));
    EXPECT_EQ(SegmentsOf(*strip), (Pairs{{0, 1}, {1, 2}, {2, 3}, {3, 0}}));

    Pointer<Node> copy = RoundTrip<Node>(*root);
    ASSERT_NE(copy, nullptr);
    auto* copySegments = DynamicCast<Polyline>(copy->GetObjectByName("diagonals"));
    auto* copyStrip = DynamicCast<Polyline>(copy->GetObjectByName("outline"));
    ASSERT_NE(copySegments, nullptr);
    ASSERT_NE(copyStrip, nullptr);
    EXPECT_FALSE(copySegments->IsClosed());
    EXPECT_TRUE(copyStrip->IsClosed());
    // A strip stored without indices loads with no segment array.
    EXPECT_EQ(copyStrip->GetSegments(), nullptr);
    EXPECT_EQ(SegmentsOf(*copySegments), (Pairs{{0, 2}, {1, 3}}));
    EXPECT_EQ(SegmentsOf(*copyStrip), (Pairs{{0, 1}, {1, 2}, {2, 3}, {3, 0}}));
    EXPECT_EQ(copyStrip->GetVertices()->GetData(), square);
    auto* material = DynamicCast<MaterialState>(copySegments->GetGlobalState(GlobalState::MATERIAL));
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->Emissive, red->Emissive);
    // Saving the copy and saving the original give equal bytes.
    EXPECT_EQ(SaveStream({copy.Get()}), SaveStream({root.Get()}));
}

TEST_F(PolylineTest, AStripOfFewerThanTwoVerticesHasNoSegment)
{
    // One vertex gives no segment. Two vertices give 2: (0, 1) and the closing (1, 0).
    EXPECT_EQ(Polyline(new Vector3Array({{1, 2, 3}})).GetSegmentQuantity(), 0);
    EXPECT_EQ(Polyline(new Vector3Array({{1, 2, 3}, {4, 5, 6}})).GetSegmentQuantity(), 2);
    // Passing nullptr for the index array is the same as passing none.
    EXPECT_EQ(Polyline(new Vector3Array({{1, 2, 3}}), nullptr).GetSegmentQuantity(), 0);
}

TEST_F(PolylineTest, MalformedPolylinesAreRefused)
{
    const std::vector<Vector3> line = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // Saving accepts any index array over the three vertices; only loading checks the indices,
    // which the bytes check below relies on.
    auto segmentsWith = [&](std::vector<int32_t> indices) {
        Pointer<Polyline> polyline = new Polyline(new Vector3Array(line), new IntArray(indices));
        return SaveStream({polyline.Get()});
    };
    struct Case {
        const char* what;
        std::function<std::vector<unsigned char>()> make;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"index outside the vertices", [&] { return segmentsWith({0, 3}); }, "segment index outside"},
        {"negative index", [&] { return segmentsWith({-1, 2}); }, "segment index outside"},
        {"odd index count", [&] { return segmentsWith({0, 1, 2}); }, "index count is odd"},
        {"closed strip with indices",
         [&] {
             std::vector<unsigned char> bytes = segmentsWith({0, 1});
             // The polyline's last fields are its closed flag and its segment link.
             FieldSpan fields = FindFields(bytes, 0);
             // FindFields(bytes, 0) gives the field span of the first record. The last 5 bytes are
             // a 1-byte closed flag and a 4-byte segment link, so offset + size - 5 is the flag,
             // set here to 1.
             bytes[fields.offset + fields.size - 5] = 1;
             return bytes;
         },
         "closed polyline with segment indices"},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes = c.make();
        ASSERT_FALSE(bytes.empty()) << c.what;
        // Each case must be refused with a message containing its reason, and the full message is
        // printed when it does not match.
        EXPECT_NE(LoadRefusal(bytes).find(c.reason), std::string::npos) << c.what << ": " << LoadRefusal(bytes);
    }
}

} // namespace
