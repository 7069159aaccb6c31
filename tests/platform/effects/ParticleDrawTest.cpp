#include "platform/effects/ParticleSystem.h"

#include "platform/foundation/scene/Camera.h"
#include "platform/foundation/scene/Effect.h"
#include "platform/foundation/scene/Node.h"
#include "platform/image/Image.h"
#include "tests/platform/render/OffscreenSceneTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace Du3;

namespace {

constexpr int kSize = OffscreenSceneTest::kSize;
constexpr int kSlots = 300;
constexpr unsigned char kSpray[4] = {255, 128, 0, 255};

// The spray's sprite: one opaque colour, so every covered pixel has exactly that colour.
class SprayImage : public DynamicImageDefinition {
public:
    ImagePtr CreateImage() override
    {
        auto image = std::make_shared<Image>(Image::RGBA8888, 2, 2, 1, "spray");
        for (int i = 0; i < 4; ++i)
            std::copy(kSpray, kSpray + 4, image->GetData() + 4 * i);
        return image;
    }
};

struct Spray {
    Pointer<Node> root;
    Pointer<TriMesh> mesh;
    ParticleSystem* system;
};

// A ski's spray: a line emitter along a ski under gravity, simulated for half a second of frames.
Spray MakeSpray(const Camera& camera, uint64_t seed)
{
    Spray spray;
    spray.root = new Node;
    spray.mesh = ParticleSystem::MakeMesh(kSlots);
    auto* texture = new Texture(new SprayImage);
    texture->Apply = 0;
    texture->Filter = 0;
    texture->Mipmap = 0;
    auto* effect = new Effect;
    effect->SetTexture(0, texture);
    effect->SetUV(0, ParticleSystem::MakeUVs(kSlots));
    spray.mesh->SetEffect(effect);
    spray.root->AttachChild(spray.mesh);

    spray.system = new ParticleSystem(kSlots, seed);
    spray.mesh->SetController(spray.system);
    spray.system->SetCamera(&camera);
    EmitterSettings settings;
    settings.rate = 200.0f;
    settings.lifetime = 10.0f;
    settings.speed = 2.0f;
    settings.speedVariation = 0.5f;
    settings.spread = 0.6f;
    settings.size = 0.3f;
    settings.sizeVariation = 0.1f;
    auto emitter = std::make_shared<LineEmitter>(settings);
    emitter->SetLine(Vector3(-1.5f, -1.5f, 0.0f), Vector3(1.0f, -1.0f, 0.0f));
    emitter->SetDirection(Vector3(0.3f, 1.0f, 0.0f));
    spray.system->AddEmitter(emitter);
    spray.system->AddForce(std::make_shared<GravityForce>(Vector3(0.0f, -1.0f, 0.0f), 9.81f));
    for (int frame = 0; frame <= 10; ++frame)
        spray.root->UpdateGS(frame * 0.05);
    spray.root->UpdateRS();
    return spray;
}

// The fixture's camera looks from (0, 0, 5) down -z; at z = 0 the frame shows [-2.5, 2.5] on both
// axes. The spray is drawn as it stands: updating it again would move its particles.
class ParticleDrawTest : public OffscreenSceneTest {
protected:
    std::vector<unsigned char> Render(Spatial& spray) { return DrawFrame(*renderer, *scene, spray, 0, 0, 0.25f); }
};

bool IsSpray(const unsigned char* p)
{
    return std::equal(kSpray, kSpray + 4, p);
}

TEST_F(ParticleDrawTest, SprayIsDrawnWhereItsParticlesAreAndTheSameSeedDrawsTheSame)
{
    Spray spray = MakeSpray(*camera, 11);
    const std::vector<Particle>& particles = spray.system->GetParticles();
    ASSERT_EQ(particles.size(), 100u);
    const std::vector<unsigned char> frame = Render(*spray.root);
    ASSERT_EQ(frame.size(), size_t(kSize * kSize * 4));

    // Each particle's square in pixels: centre and half side, by the camera's projection.
    struct Square {
        double x, y, half;
    };
    std::vector<Square> squares;
    for (const Particle& p : particles) {
        const double depth = 5.0 - p.position.z;
        const double pixelsPerUnit = kSize / depth; // the window is depth units wide there
        squares.push_back({(p.position.x / depth + 0.5) * kSize, (0.5 - p.position.y / depth) * kSize,
                           0.5 * p.size * pixelsPerUnit});
    }
    int sprayPixels = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const unsigned char* pixel = frame.data() + 4 * (size_t(y) * kSize + size_t(x));
            const double cx = x + 0.5, cy = y + 0.5;
            bool inside = false, near = false;
            for (const Square& s : squares) {
                const double dx = std::fabs(cx - s.x), dy = std::fabs(cy - s.y);
                inside = inside || (dx < s.half - 0.5 && dy < s.half - 0.5);
                near = near || (dx < s.half + 0.5 && dy < s.half + 0.5);
            }
            if (inside) {
                EXPECT_TRUE(IsSpray(pixel)) << "no spray at " << x << ", " << y;
            } else if (!near) {
                EXPECT_EQ(pixel[0], 0) << "spray at " << x << ", " << y;
                EXPECT_EQ(pixel[2], 64);
            }
            sprayPixels += IsSpray(pixel);
        }
    }
    EXPECT_GT(sprayPixels, 100);

    // The same seed and frames give the same pixels; another seed another spray.
    Spray again = MakeSpray(*camera, 11);
    EXPECT_EQ(Render(*again.root), frame);
    Spray other = MakeSpray(*camera, 12);
    EXPECT_NE(Render(*other.root), frame);
}

} // namespace
