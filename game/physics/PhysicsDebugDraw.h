#pragma once

#include "game/physics/GeometricShapeP2.h"
#include "platform/foundation/math/ColorRGBA.h"
#include "platform/foundation/object/Pointer.h"
#include "platform/foundation/scene/Node.h"
#include "platform/foundation/scene/Polyline.h"

#include <vector>

class SystemP2;

// Shows one physics world as lines under a scene node: the collision outlines of the bodies near
// the focus point (red awake, blue asleep, green fixed), the debug vectors other code left in the
// world (yellow), and the height-map leaf under the focus with its triangles (red), its square one
// unit above its plane (green) and the plane's normal (green). The owner writes focus and
// rebuilds once per rendered frame.
class PhysicsDebugDraw {
public:
    // The world is not owned and must outlive the drawing; the parent node is held.
    PhysicsDebugDraw(SystemP2& world, Du3::Node* parent);
    // Detaches the lines from the parent.
    ~PhysicsDebugDraw();
    PhysicsDebugDraw(const PhysicsDebugDraw&) = delete;
    PhysicsDebugDraw& operator=(const PhysicsDebugDraw&) = delete;

    // Replaces last frame's lines with the world's state now, updates the parent's geometric
    // state, and empties the world's debug vectors.
    void Rebuild();
    // Detaches every line from the parent.
    void Clear();

    const std::vector<Du3::Pointer<Du3::Polyline>>& GetLines() const { return mLines; }

    // Bodies farther than this from the focus are not drawn (units, squared).
    static constexpr float kRadiusSquared = 2500.0f;
    static constexpr ColorRGBA kRed{1, 0, 0, 1};
    static constexpr ColorRGBA kBlue{0, 0, 1, 1};
    static constexpr ColorRGBA kGreen{0, 1, 0, 1};
    static constexpr ColorRGBA kYellow{1, 1, 0, 1};

    Vector3 mFocus{0.0f, 0.0f, -5.0f};
    bool mDrawFixed = false;
    bool mDrawAsleep = false;

private:
    void AddBodies();
    void AddDebugVectors();
    void AddTerrain();
    // Gives the line its colour and attaches it.
    void Add(Du3::Polyline* line, const ColorRGBA& colour);

    SystemP2& mWorld;
    Du3::Pointer<Du3::Node> mspParent;
    std::vector<Du3::Pointer<Du3::Polyline>> mLines;
    // Scratch lists of a shape's outline, kept between frames.
    std::vector<Vector3> mOutlinePoints;
    std::vector<ShapeEdgeP2> mOutlineEdges;
};
