/*
 * Builds one fixed physics scene, steps it 200 times and hashes the bodies' states, then compares
 * those hashes three ways. Two scenes built in one process, at different heap addresses, must
 * agree. A single run must match a recorded golden hash. A child process must agree as well: it is
 * started with posix_spawn as this same test binary, filtered to ChildReportsHash and marked by an
 * environment variable, and it prints its hash into a pipe that the parent reads. Without that
 * variable ChildReportsHash skips, so a normal run computes nothing there.
 */
#include "PhysicsFixtures.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// Read below so the child inherits the parent's whole environment, plus the marker variable.
extern char** environ;

namespace {

// A scene like a skier's surroundings: a bumpy slope, boxes and ellipsoids tumbling down it into
// each other and against a fixed fence post, with friction, restitution and drag.
struct Scene {
    Scene()
    {
        // With n = 12 the grid has 13 x 13 = 169 vertices, 2 apart over [-12, 12]. The slope is y
        // = -0.3 x, and the bump adds at most 0.15 either way.
        const int n = 12;
        for (int iz = 0; iz <= n; ++iz) {
            for (int ix = 0; ix <= n; ++ix) {
                float x = -12.0f + 2.0f * ix, z = -12.0f + 2.0f * iz;
                float bump = 0.15f * Math::Sin(0.9f * x) * Math::Cos(0.7f * z);
                vertices.emplace_back(x, -0.3f * x + bump, z);
            }
        }
        for (int iz = 0; iz < n; ++iz) {
            for (int ix = 0; ix < n; ++ix) {
                // Here a is the vertex at (ix, iz), b its +x neighbour, c its +z neighbour and d
                // the diagonal one. Each square gives two triangles, so there are 12 * 12 * 2 =
                // 288 in all.
                int a = iz * (n + 1) + ix, b = a + 1, c = a + n + 1, d = c + 1;
                indices.insert(indices.end(), {a, c, d, a, d, b});
            }
        }
        TriMeshViewP2 view;
        view.vertices = vertices.data();
        view.vertexCount = static_cast<int>(vertices.size());
        view.indices = indices.data();
        view.triangleCount = static_cast<int>(indices.size() / 3);
        // The set takes the unique_ptr; the raw pointer it returns is what the world's height map
        // list holds.
        auto* map = set.AddHeightMap(std::make_unique<HeightMapTriMeshP2>());
        map->AddTriMesh(view);
        box = set.AddShape(std::make_unique<CuboidShapeP2>(0.3f, 0.2f, 0.5f));
        ellipsoid = set.AddShape(std::make_unique<EllipsoidShapeP2>(0.3f, 0.25f, 0.4f));
        post = set.AddShape(std::make_unique<CuboidShapeP2>(0.2f, 1.5f, 0.2f));
        set.Build();

        world.mHeightMaps.push_back(map);
        world.AddBody(MakeBoxBody(post, 100.0f, Vector3(2.0f, 0.0f, 0.3f), Matrix3::Identity(), true));
        for (int i = 0; i < 12; ++i) {
            // Bodies 2, 5, 8 and 11 are ellipsoids and the other eight are boxes.
            GeometricShapeP2* shape = (i % 3 == 2) ? ellipsoid : box;
            Matrix3 orientation = Matrix3::FromAxisAngle(Vector3(0.6f, 0.0f, 0.8f), 0.37f * i);
            // Example for i = 5: x = -5.8, y = 2.7 and z = -0.5. The next line adds 1.74 + 1,
            // putting the body 1 above the slope line at y = 5.44.
            Vector3 position(-5.0f - 0.8f * (i % 4), 0.6f * i - 0.3f, -1.5f + 1.0f * (i / 4));
            position.y += -0.3f * position.x + 1.0f;
            RigidBodyP2* body = MakeBoxBody(shape, 10.0f + i, position, orientation);
            // Each material value cycles with i, so friction takes 0, 0.1, 0.2 or 0.3, stick speed
            // 0, 0.05 or 0.1, and restitution 0 or 0.1.
            body->mSlideFriction = 0.1f * (i % 4);
            body->mStickSpeed = 0.05f * (i % 3);
            body->mRestitution = 0.1f * (i % 2);
            body->mLinearDrag = 0.01f;
            body->mAngularDrag = 0.02f;
            // Body 11 is the only one in group 0; the others alternate between groups 2 and 1.
            body->mGroup = (i == 11) ? 0 : 1 + (i % 2);
            world.AddBody(body);
        }
        world.AddBodies();
    }
    // Steps the world and hashes its bodies' states.
    uint64_t Run(int steps)
    {
        for (int i = 0; i < steps; ++i)
            world.Step(false);
        // Only the states after the last step are hashed, so the hashes compare end states rather
        // than each step.
        return HashBodies(world);
    }

    std::vector<Vector3> vertices;
    std::vector<int> indices;
    CollisionSetP2 set;
    GeometricShapeP2* box;
    GeometricShapeP2* ellipsoid;
    GeometricShapeP2* post;
    // Declared after set, so the world is destroyed before the shapes and the height map that it
    // points at.
    SystemP2 world{0.01f};
};

// At the world's 0.01 step, 200 steps simulate 2 seconds.
constexpr int kSteps = 200;
// Changed only on purpose: every recorded run replays through these stages.
constexpr uint64_t kGoldenHash = 0xbadc9fe01ed87109ull;

TEST(PhysicsDeterminism, TwoWorldsStepIdentically)
{
    auto first = std::make_unique<Scene>();
    // Different addresses for the second world's bodies and lists.
    std::vector<std::unique_ptr<char[]>> spacers;
    // The allocations are 37, 74, ... up to 2368 bytes, held until the test ends so the second
    // scene cannot reuse them.
    for (int i = 0; i < 64; ++i)
        spacers.push_back(std::make_unique<char[]>(37 * (i + 1)));
    auto second = std::make_unique<Scene>();
    uint64_t a = first->Run(kSteps);
    uint64_t b = second->Run(kSteps);
    EXPECT_EQ(a, b);
    int downhill = 0;
    // Bodies start at x between -5 and -7.4, so passing -4.5 means moving at least 0.5 in +x,
    // which is downhill on y = -0.3 x.
    for (const RigidBodyP2* body : first->world.mBodies)
        downhill += body->mPosition.x > -4.5f && !body->mFixed;
    EXPECT_GT(downhill, 4) << "the scene does something worth hashing";
    EXPECT_FALSE(first->world.mContacts.empty());
}

TEST(PhysicsDeterminism, MatchesTheGoldenHash)
{
    Scene scene;
    uint64_t hash = scene.Run(kSteps);
    // On failure the hash is printed in hex, in the form the constant is written.
    EXPECT_EQ(hash, kGoldenHash) << std::hex << "0x" << hash;
}

// Run by the test below in a child process.
TEST(PhysicsDeterminism, ChildReportsHash)
{
    // Only the parent test below sets this variable.
    if (!std::getenv("SKIRACE_PHYSICS_HASH_CHILD"))
        GTEST_SKIP() << "only in the child process";
    Scene scene;
    // Sixteen hex digits after a fixed prefix, which the parent searches for.
    std::printf("physics-hash=%016" PRIx64 "\n", scene.Run(kSteps));
    std::fflush(stdout);
}

TEST(PhysicsDeterminism, ASecondProcessComputesTheSameStates)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout becomes the pipe's write end, and the child closes its copy of the read
    // end.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string self(4096, '\0');
    // readlink writes no terminator, so the string is cut to the returned length; one byte is left
    // spare.
    ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
    ASSERT_GT(length, 0);
    self.resize(static_cast<size_t>(length));
    std::string filter = "--gtest_filter=PhysicsDeterminism.ChildReportsHash";
    // The filter makes the child run only ChildReportsHash.
    char* argv[] = {self.data(), filter.data(), nullptr};
    std::vector<std::string> environment = {"SKIRACE_PHYSICS_HASH_CHILD=1"};
    for (char** e = environ; *e; ++e)
        environment.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t child;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Closing the parent's write end lets read() return 0 once the child closes its stdout;
    // otherwise the loop below would never end.
    close(fds[1]);

    // The parent's own run overlaps the child's.
    Scene scene;
    // Computed while the child runs, and before the pipe is drained.
    uint64_t here = scene.Run(kSteps);

    std::string output;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<size_t>(got));
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child must exit with status 0; its output is shown if it did not.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    size_t at = output.find("physics-hash=");
    ASSERT_NE(at, std::string::npos) << output;
    // 13 is the length of "physics-hash="; the digits after it are parsed as hex.
    uint64_t there = std::strtoull(output.c_str() + at + 13, nullptr, 16);
    EXPECT_EQ(there, here);
}

}  // namespace
