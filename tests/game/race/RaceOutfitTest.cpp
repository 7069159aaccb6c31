// What a race skier wears, in the running game on the demo track with the demo edition's outfit
// (two numbered dresses and the dress "suit", two numbered skis and the skis "ski"): the live
// racer the dress and the skis the start menu's ski page showed, and a TV replay's racer the
// styles of the served run, the named ones and a new profile's -1 among them.
#include "game/app/DressTextureDefinition.h"
#include "game/race/StateRaceLiveFinished.h"
#include "game/race/StateRaceLiveStartMenu.h"
#include "game/race/StateRaceLiveStarting.h"
#include "platform/engine/KroSystem.h"
#include "platform/foundation/scene/ImageDefinition.h"
#include "platform/image/ImageLoader.h"
#include "tests/game/race/LiveRaceFixture.h"
#include "tests/game/race/TvRaceFixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Du3::DynamicCast;

Du3::Spatial* Shape(Du3::Node* node, const String& name)
{
    return node ? DynamicCast<Du3::Spatial>(node->GetObjectByName(name)) : nullptr;
}

// The detail image of a race avatar's composed texture on the shape; null without one.
ImagePtr ComposedDetail(Du3::Node* skier, const String& shape)
{
    Du3::Spatial* spatial = Shape(skier, shape);
    Du3::Effect* effect = spatial ? spatial->GetEffect() : nullptr;
    Du3::Texture* texture = effect && effect->GetTextureQuantity() > 0 ? effect->GetTexture(0) : nullptr;
    auto* composed = texture ? DynamicCast<DressTextureDefinition>(texture->GetImageDefinition()) : nullptr;
    return composed ? composed->GetDetailImage() : nullptr;
}

// The outfit file a race skier's dress is composed from: the dress picture the game loaded
// behind the loading screen whose image the dress holds; empty when none.
std::string DressFile(Game& game, Du3::Node* skier)
{
    const ImagePtr detail = ComposedDetail(skier, skier ? skier->GetName() + "_dressShape" : String());
    for (const auto& loader : game.GetAvatarResources().GetDetailLoaders())
        if (detail && loader && loader->GetImage() == detail)
            return loader->GetFileName().Std();
    return std::string();
}

// The picture a file holds, read through the engine's file access as the avatar builder reads it.
ImagePtr Picture(const String& file, const String& alpha)
{
    return ImageLoader::Load(KroSystem::GetFileIO().GetResourceReader(), file, alpha);
}

bool SamePixels(const ImagePtr& a, const ImagePtr& b)
{
    return a && b && a->GetWidth() == b->GetWidth() && a->GetHeight() == b->GetHeight() &&
           a->GetFormat() == b->GetFormat() && a->GetDataSize() == b->GetDataSize() &&
           std::memcmp(a->GetData(), b->GetData(), a->GetDataSize()) == 0;
}

// Both race skis (the ski and its copy below the other foot) wear the picture.
void ExpectSkis(Du3::Node* skier, const ImagePtr& picture)
{
    ASSERT_NE(picture, nullptr);
    for (const char* shape : {"game_skiShape", "game_ski1Shape"})
        EXPECT_TRUE(SamePixels(ComposedDetail(skier, shape), picture)) << shape;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class OutfitTest : public LiveRace::LiveRaceTest {};

// The profile's styles in the player options (a new profile's -1 among them), then a race: the
// ski page's skis are the skis the racer wears, the named ones among them, and the racer wears
// the dress those styles name.
TEST_F(OutfitTest, TheRacerWearsTheSkisTheStartMenuShowedAndTheDressOfTheProfile)
{
    const struct {
        int suitStyle, skiStyle;
        const char* dress; // the dress picture the racer wears
        const char* skis;  // the ski picture the ski page shows
    } cases[] = {
        {2, 2, "textures/skier/dress_detail_suit_color.jpg", "equip_ski_color.jpg"},
        {-1, -1, "textures/skier/dress_detail_suit_color.jpg", "equip_ski_color.jpg"},
        {0, 1, "textures/skier/dress_detail0_color.jpg", "equip1_color.jpg"},
        {1, 0, "textures/skier/dress_detail1_color.jpg", "equip0_color.jpg"},
    };
    Start();
    RaceLiveMode* race = nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE("suit style " + std::to_string(c.suitStyle) + ", ski style " + std::to_string(c.skiStyle));
        Profile().SetSuitStyle(c.suitStyle);
        Profile().SetSkiStyle(c.skiStyle);
        if (!race) {
            race = Race();
            ASSERT_NE(race, nullptr);
        } else {
            // Escape from the start leads back to the start menu.
            TapEscape();
            run->Frame();
        }
        StateRaceLiveStartMenu* menu = race->GetStartMenuState();
        ASSERT_EQ(race->GetState(), menu);
        ASSERT_TRUE(run->FramesUntil([&] { return menu->GetShownAvatar() != nullptr; }, 300));
        Du3::Spatial* previewSkis = Shape(menu->GetShownAvatar(), "menu_skiShape");
        ASSERT_NE(previewSkis, nullptr);
        ASSERT_NE(previewSkis->GetEffect(), nullptr);
        auto* shown = DynamicCast<Du3::FileImageDefinition>(previewSkis->GetEffect()->GetTexture(0)->GetImageDefinition());
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(EndsWith(shown->GetImageFileName().Std(), c.skis)) << shown->GetImageFileName().Std();

        ASSERT_TRUE(Click(menu->GetDialog(), "race"));
        ASSERT_EQ(race->GetState(), race->GetStartingState());
        Avatar* racer = race->GetPlayerSkier();
        ASSERT_NE(racer, nullptr);
        EXPECT_EQ(DressFile(GetGame(), racer->GetNode()), c.dress);
        ExpectSkis(racer->GetNode(), Picture(shown->GetImageFileName(), shown->GetAlphaFileName()));
    }
}

// A served run whose racer chose the named dress and kept a new profile's ski style (-1, the last
// choice: the named skis): the TV replay's racer wears both.
TEST(TvOutfitTest, TheTvRacerWearsTheNamedDressAndTheLastSkisOfTheServedRun)
{
    const RaceDataText served = TvRace::RecordRun(
        {SKIER_KEY_ACCELERATE}, [](const RaceData& run) { return run.GetRaceTimeMs() >= 100; },
        [](RaceData& run) {
            run.GetPlayerData()->SetSuitStyle(2);
            run.GetPlayerData()->SetSkiStyle(-1);
        });
    ASSERT_FALSE(served.IsEmpty());
    TvRace::TvGame game;
    ASSERT_TRUE(game.Start());
    game.Serve(served.Std());
    ASSERT_TRUE(game.Batch());
    ASSERT_TRUE(game.FramesUntil([&] { return game.Recording(); }));
    Avatar* racer = game.Tv()->GetViewedSkier();
    ASSERT_NE(racer, nullptr);
    EXPECT_EQ(DressFile(game.run->GetGame(), racer->GetNode()), "textures/skier/dress_detail_suit_color.jpg");
    ExpectSkis(racer->GetNode(), Picture("textures\\skier\\equip_ski_color.jpg", "textures\\skier\\equip_ski_alpha.png"));
}

} // namespace
