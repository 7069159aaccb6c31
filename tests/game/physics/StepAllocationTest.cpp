// A program of its own: it counts every allocation of the process through the global operator new
// (AllocationCounter.cpp).
#include "PhysicsFixtures.h"
#include "tests/game/physics/AllocationCounter.h"

#include <gtest/gtest.h>

namespace {

TEST(StepAllocation, AStepAllocatesNothingOnceTheListsHaveGrown)
{
    auto ground = MakeGround(20.0f, 0.0f);
    SystemP2 world(0.01f);
    world.mHeightMaps.push_back(ground.get());
    CuboidShapeP2 box(0.4f, 0.1f, 1.2f);
    EllipsoidShapeP2 ball(0.2f, 0.3f, 0.2f);
    box.BuildGrid(0.1f);
    ball.BuildGrid(0.1f);
    // Even i get the box and odd i the ball, each one 0.45 higher and further along than the last
    // (i = 5 starts at 1.5, 2.45, 0.5), so they drop onto the ground and onto each other.
    for (int i = 0; i < 6; ++i) {
        RigidBodyP2* body = MakeBoxBody(i % 2 ? static_cast<GeometricShapeP2*>(&ball) : &box, 10.0f,
                                        Vector3(0.3f * i, 0.2f + 0.45f * i, 0.1f * i));
        // Kept awake so that every measured step still moves and collides each body.
        body->mNeverSleeps = true;
        body->mSlideFriction = 0.3f;
        world.AddBody(body);
    }
    world.AddBodies();
    // Warm-up steps let the world's containers grow to what the measured steps need before
    // counting starts.
    for (int i = 0; i < 300; ++i)
        world.Step(false);
    long before = gAllocations.load();
    size_t contacts = 0;
    for (int i = 0; i < 100; ++i) {
        world.Step(false);
        contacts += world.mContacts.size();
    }
    EXPECT_EQ(gAllocations.load(), before);
    // Summing contacts shows the measured steps did collision work, so an unchanged allocation
    // count is not just an idle world.
    EXPECT_GT(contacts, 100u) << "the steps measured do collide";
}

}  // namespace
