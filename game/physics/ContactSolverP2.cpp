/*
 * Turns body poses into contacts and contacts into impulses. DetectCollisions fills
 * world.mContacts with terrain contacts and with shape contacts found through the sleeping, moving
 * and fixed hashes. SortContacts orders them deepest first, PrepareContacts fills lever arms and
 * effective masses, and SolveContacts applies normal and friction impulses in list order. The
 * contact list, points buffer, candidate list and sort scratch live in the world and are reused
 * each step. In every contact bodyA is the body whose outline points were tested, and bodyB is
 * null for terrain.
 */
#include "game/physics/ContactSolverP2.h"

#include "game/physics/SystemP2.h"

#include <cmath>

namespace {

// A contact with a non-finite value would poison every body it touches: it is never emitted.
void Emit(std::vector<ContactP2>& contacts, const ContactP2& contact)
{
    if (std::isfinite(contact.depth) && contact.normal.IsFinite() && contact.point.IsFinite())
        contacts.push_back(contact);
}

struct Material {
    float restitution;
    float slideFriction;
    float stickSpeed;
};

void TerrainContacts(RigidBodyP2& body, const std::vector<Vector3>& worldPoints, const HeightMapP2& map,
                     std::vector<ContactP2>& contacts)
{
    // Snow takes half the body's sliding friction.
    const Material material{body.mRestitution, 0.5f * body.mSlideFriction, body.mStickSpeed};
    SurfaceContactP2 result;
    // One cursor serves every point of this body on this map.
    HeightMapCursorP2 cursor;
    for (const Vector3& q : worldPoints) {
        if (!map.GetContact(q, result, cursor))
            continue;
        ContactP2 contact;
        contact.bodyA = &body;
        contact.bodyB = nullptr;
        contact.hit = true;
        contact.normal = result.normal;
        contact.point = q;
        contact.depth = result.depth;
        contact.feature = result.feature;
        contact.restitution = material.restitution;
        contact.slideFriction = material.slideFriction;
        contact.stickSpeed = material.stickSpeed;
        Emit(contacts, contact);
    }
}

enum class PointMode { ALL_POINTS, DEEPEST_POINT };

void ShapeContacts(RigidBodyP2& a, RigidBodyP2& target, PointMode mode, std::vector<Vector3>& points,
                   std::vector<ContactP2>& contacts)
{
    const GeometricShapeP2* shapeA = a.mpShape;
    const GeometricShapeP2* shapeT = target.mpShape;
    if (!shapeA || !shapeT)
        return;

    // m and d carry A's outline into the target's local frame (the target rotation transposed,
    // applied to A's pose), so the target shape is queried in its own coordinates; emit maps the
    // results back to world space.
    const Matrix3 m = target.mOrientationTransposed * a.mOrientation;
    const Vector3 d = target.mOrientationTransposed * (a.mPosition - target.mPosition);
    points.clear();
    for (const Vector3& p : shapeA->mPoints)
        points.push_back(TransformP2(m, p) + d);

    // Pair materials take the smaller of the two bodies' values.
    const Material material{std::min(a.mRestitution, target.mRestitution),
                            std::min(a.mSlideFriction, target.mSlideFriction),
                            std::min(a.mStickSpeed, target.mStickSpeed)};
    auto emit = [&](const SurfaceContactP2& result) {
        ContactP2 contact;
        contact.bodyA = &a;
        contact.bodyB = &target;
        contact.hit = result.hit;
        contact.normal = target.mOrientation * result.normal;
        contact.point = target.mOrientation * result.point + target.mPosition;
        contact.depth = result.depth;
        contact.feature = result.feature;
        contact.restitution = material.restitution;
        contact.slideFriction = material.slideFriction;
        contact.stickSpeed = material.stickSpeed;
        Emit(contacts, contact);
    };

    // In DEEPEST_POINT mode best accumulates over every vertex and every edge sample, giving at
    // most one contact for the pair. In ALL_POINTS mode every penetrating vertex is emitted and
    // best is reset per edge, adding at most one contact per edge.
    SurfaceContactP2 best;
    best.depth = -Math::MAX_REAL;
    best.hit = false;
    SurfaceContactP2 result;
    for (const Vector3& q : points) {
        if (!shapeT->Query(q, result))
            continue;
        if (mode == PointMode::ALL_POINTS)
            emit(result);
        else if (result.depth > best.depth)
            best = result;
    }
    for (const ShapeEdgeP2& edge : shapeA->mEdges) {
        if (mode == PointMode::ALL_POINTS) {
            best = SurfaceContactP2();
            best.depth = -Math::MAX_REAL;
            best.hit = false;
        }
        const Vector3& q0 = points[static_cast<size_t>(edge.first)];
        // For an edge from (0, 0, 0) to (1, 0, 0), s is (0.2, 0, 0) and the samples fall at x =
        // 0.2, 0.4 and 0.6.
        const Vector3 s = (points[static_cast<size_t>(edge.second)] - q0) * 0.2f;
        // Samples at 0.2, 0.4 and 0.6 of the edge.
        const Vector3 samples[3] = {q0 + s, q0 + s * 2.0f, q0 + s * 3.0f};
        for (const Vector3& sample : samples) {
            if (shapeT->Query(sample, result) && result.depth > best.depth)
                best = result;
        }
        // best.hit stays false unless some sample's query reported a hit.
        if (mode == PointMode::ALL_POINTS && best.hit)
            emit(best);
    }
    if (mode == PointMode::DEEPEST_POINT && best.hit)
        emit(best);
}

}  // namespace

void DetectCollisions(SystemP2& world)
{
    std::vector<ContactP2>& contacts = world.mContacts;
    std::vector<Vector3>& points = world.mWorldPoints;

    // Terrain pass: every enabled body with a shape, in all three groups, is tested point by point
    // against each height map.
    for (int g = 0; g < 3; ++g) {
        const std::vector<RigidBodyP2*>& group = world.mGroups[g];
        for (size_t i = 0; i < group.size(); ++i) {
            RigidBodyP2& body = *group[i];
            if (body.mDisabled || !body.mpShape || world.mHeightMaps.empty())
                continue;
            points.clear();
            for (const Vector3& p : body.mpShape->mPoints)
                points.push_back(TransformP2(body.mOrientation, p) + body.mPosition);
            for (const HeightMapP2* map : world.mHeightMaps)
                TerrainContacts(body, points, *map, contacts);
        }
    }

    // Only the moving hash is rebuilt here; the sleeping and fixed hashes keep their contents
    // across calls.
    world.mMovingHash.Clear();
    std::vector<RigidBodyP2*>& candidates = world.mCandidates;
    for (int g = 0; g < 3; ++g) {
        const std::vector<RigidBodyP2*>& group = world.mGroups[g];
        for (size_t i = 0; i < group.size(); ++i) {
            RigidBodyP2& body = *group[i];
            if (body.mDisabled)
                continue;
            // Group 0 bodies are only filed. They never query the sleeping or fixed hash and never
            // collect, so two group-0 bodies are never paired, while bodies of later groups still
            // find them in the moving hash.
            if (g != 0) {
                candidates.clear();
                world.mSleepingHash.Query(&body, candidates);
                for (RigidBodyP2* other : candidates)
                    ShapeContacts(body, *other, PointMode::ALL_POINTS, points, contacts);
            }
            candidates.clear();
            // Each pair involving a group 1 or 2 body in the moving hash is found once, by
            // whichever body is filed second, and that body becomes bodyA.
            world.mMovingHash.Insert(&body, g != 0 ? &candidates : nullptr);
            if (g == 0)
                continue;
            for (RigidBodyP2* other : candidates)
                ShapeContacts(body, *other, PointMode::DEEPEST_POINT, points, contacts);
            candidates.clear();
            world.mFixedHash.Query(&body, candidates);
            for (RigidBodyP2* other : candidates)
                ShapeContacts(body, *other, PointMode::DEEPEST_POINT, points, contacts);
        }
    }
}

void SortContacts(SystemP2& world)
{
    // A stable merge sort (deepest first) over a scratch list that keeps its capacity: equal
    // depths keep their generation order, and a step allocates nothing once the lists have grown.
    std::vector<ContactP2>& contacts = world.mContacts;
    std::vector<ContactP2>& scratch = world.mContactScratch;
    const size_t n = contacts.size();
    if (n < 2)
        return;
    scratch.resize(n);
    std::vector<ContactP2>* from = &contacts;
    std::vector<ContactP2>* to = &scratch;
    // Bottom-up passes use run widths 1, 2, 4 and so on, alternating direction between the two
    // lists. Depths [0.1, 0.3, 0.2] become [0.3, 0.1, 0.2] at width 1 and [0.3, 0.2, 0.1] at width
    // 2.
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                // Take from the right run only when strictly deeper.
                if ((*from)[j].depth > (*from)[i].depth)
                    (*to)[k++] = (*from)[j++];
                else
                    (*to)[k++] = (*from)[i++];
            }
            while (i < mid)
                (*to)[k++] = (*from)[i++];
            while (j < hi)
                (*to)[k++] = (*from)[j++];
        }
        std::swap(from, to);
    }
    // After an odd number of passes the result sits in scratch. Swapping the buffers moves it into
    // contacts without copying, and scratch keeps the old capacity.
    if (from != &contacts)
        contacts.swap(scratch);
}

void PrepareContacts(SystemP2& world)
{
    for (ContactP2& contact : world.mContacts) {
        RigidBodyP2& a = *contact.bodyA;
        RigidBodyP2* b = contact.bodyB;
        contact.leverA = contact.point - a.mPosition;
        if (b)
            contact.leverB = contact.point - b->mPosition;
        contact.responseA = a.ImpulseResponse(contact.normal, contact.leverA);
        float k = contact.responseA;
        // A sleeping or fixed B takes no impulse, so it adds no response and acts as immovable;
        // SolveContacts adds its response back if it wakes B.
        if (b && !b->mAsleep && !b->mFixed)
            k += b->ImpulseResponse(contact.normal, contact.leverB);
        contact.effectiveMass = 1.0f / k;
    }
}

void SolveContacts(SystemP2& world, SolveModeP2 mode)
{
    const bool bounce = mode == SolveModeP2::BOUNCE;
    for (ContactP2& contact : world.mContacts) {
        RigidBodyP2& a = *contact.bodyA;
        RigidBodyP2* b = contact.bodyB;

        Vector3 vrel = a.PointVelocity(contact.leverA);
        if (b)
            vrel -= b->PointVelocity(contact.leverB);
        float e = bounce ? contact.restitution : 0.0f;
        float vn = contact.normal.Dot(vrel);
        // dn is the change in normal velocity that leaves the contact separating at e times the
        // approach speed: vn = -2 and e = 0.5 give dn = 3. Separating or NaN values fail the next
        // test and are skipped.
        float dn = -e * vn - vn;
        if (!(dn > 0.0f))
            continue;
        // Only a change above 0.3 wakes a sleeping movable B, and its response then joins the
        // effective mass.
        if (dn > 0.3f && b && b->mAsleep && !b->mFixed) {
            world.WakeBody(b);
            contact.effectiveMass = 1.0f / (contact.responseA + b->ImpulseResponse(contact.normal, contact.leverB));
        }
        float j = dn * contact.effectiveMass;
        Vector3 impulse = contact.normal * j;
        // mMaxChange keeps the largest velocity change applied at any contact, normal or
        // tangential.
        if (Math::FAbs(dn) > world.mMaxChange)
            world.mMaxChange = Math::FAbs(dn);
        a.ApplyImpulse(contact.leverA, impulse);
        // Both bodies are notified when present, even a B that took no impulse.
        a.NotifyImpulse(b, contact.leverA, impulse, contact.feature);
        if (b && !b->mAsleep && !b->mFixed)
            b->ApplyImpulse(contact.leverB, -impulse);
        if (b)
            b->NotifyImpulse(&a, contact.leverB, -impulse, contact.feature);

        // Friction runs for sliding friction in either mode, and for sticking friction in REST
        // mode only.
        if (!(contact.slideFriction != 0.0f || (contact.stickSpeed != 0.0f && !bounce)))
            continue;
        // Relative velocity is measured again so that friction sees the result of the normal
        // impulse.
        vrel = a.PointVelocity(contact.leverA);
        if (b)
            vrel -= b->PointVelocity(contact.leverB);
        Vector3 vt = vrel - contact.normal * contact.normal.Dot(vrel);
        float h = vt.Length();
        if (!(h > 0.0f))
            continue;
        Vector3 t = vt / h;
        float target;
        // BOUNCE cuts the tangential speed by the sliding friction share: h = 4 and slideFriction
        // 0.25 give target 3 and dt = -1. REST stops the slide outright, but only when its speed
        // is within stickSpeed.
        if (bounce) {
            target = (1.0f - contact.slideFriction) * h;
        } else {
            if (contact.stickSpeed < h)
                continue;
            target = 0.0f;
        }
        float dt = target - h;
        float kt = a.ImpulseResponse(t, contact.leverA);
        if (b && !b->mAsleep)
            kt += b->ImpulseResponse(t, contact.leverB);
        float jt = dt / kt;
        Vector3 friction = t * jt;
        if (Math::FAbs(dt) > world.mMaxChange)
            world.mMaxChange = Math::FAbs(dt);
        a.ApplyImpulse(contact.leverA, friction);
        if (b && !b->mAsleep && !b->mFixed)
            b->ApplyImpulse(contact.leverB, -friction);
    }
}
