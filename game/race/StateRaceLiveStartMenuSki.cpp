// The start menu's ski page: the three tuning values within their budget, the presets, the sum
// and the skis in the model "ski", which swap in once their resources loaded.
#include "game/race/StateRaceLiveStartMenu.h"

#include "game/app/AvatarBuilder.h"
#include "game/app/Game.h"
#include "game/app/GameProfile.h"
#include "game/menu/SkierPreview.h"
#include "game/race/RaceLiveMode.h"
#include "platform/engine/KroSystem.h"
#include "platform/engine/TaskManager.h"
#include "platform/foundation/scene/Light.h"
#include "platform/gui/GuiDialog.h"
#include "platform/gui/GuiElement.h"
#include "platform/gui/GuiText.h"
#include "platform/gui/GuiSystem.h"

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <string>

namespace {

// SKI_VALUES (3) indexes the parallel element-id arrays below, so each value's input, slider, plus
// and minus share one index.
enum SkiValue { SKI_CARVE = 0, SKI_GRIP, SKI_SPEED, SKI_VALUES };
const char* const kInputs[SKI_VALUES] = {"carve", "grip", "speed"};
const char* const kSliders[SKI_VALUES] = {"carve_slide", "grip_slide", "speed_slide"};
const char* const kPlus[SKI_VALUES] = {"carve_plus", "grip_plus", "speed_plus"};
const char* const kMinus[SKI_VALUES] = {"carve_minus", "grip_minus", "speed_minus"};

struct Preset {
    int carve, grip, speed;
};
// Only presets 0 to 2 are ever matched against the inputs in RefreshSkiPage. Preset 3 becomes
// selected whenever no other matches, though clicking it still loads its own values.
const Preset kPresets[4] = {{0, 0, 0}, {9, 68, 23}, {12, 3, 85}, {33, 33, 34}};

int Stored(const GameProfile& profile, int which)
{
    // Any index other than carve or grip reads the speed value.
    return which == SKI_CARVE ? profile.GetSkiCarve() : which == SKI_GRIP ? profile.GetSkiGrip() : profile.GetSkiSpeed();
}

GuiModel* SkiModel(GuiDialog* dialog)
{
    return dialog ? static_cast<GuiModel*>(dialog->GetElementByID("ski", GuiModel::TYPE)) : nullptr;
}

} // namespace

// Leading whitespace and one '+' are skipped, '-' yields 0, and parsing stops at the first
// non-digit. Digits are capped at 1000000 while read, so long input cannot overflow, and the
// result is capped at kSkiBudget. Examples: "  42abc" gives 42, "abc" gives 0, "-5" gives 0.
int StateRaceLiveStartMenu::ReadSkiValue(const std::wstring& text)
{
    size_t at = 0;
    while (at < text.size() && std::iswspace(text[at]))
        ++at;
    if (at < text.size() && (text[at] == L'-' || text[at] == L'+')) {
        // A negative number counts as 0 like any other text that is no number of 0 to 100.
        if (text[at] == L'-')
            return 0;
        ++at;
    }
    long long value = 0;
    bool digits = false;
    while (at < text.size() && text[at] >= L'0' && text[at] <= L'9') {
        digits = true;
        value = std::min<long long>(value * 10 + (text[at] - L'0'), 1000000);
        ++at;
    }
    return digits ? static_cast<int>(std::min<long long>(value, kSkiBudget)) : 0;
}

// The value is clamped to the budget, then cut to what the other two leave. For example, with
// kSkiBudget 100, value 50 and others 30 and 40 give 100 - 70 = 30. If the others already exceed
// the budget, the result is 0.
int StateRaceLiveStartMenu::FitSkiValue(int value, int otherA, int otherB)
{
    value = std::clamp(value, 0, kSkiBudget);
    if (value + otherA + otherB > kSkiBudget)
        value = std::max(0, kSkiBudget - otherA - otherB);
    return value;
}

void StateRaceLiveStartMenu::FillSkiPage()
{
    for (int which = 0; which < SKI_VALUES; ++which) {
        const int value = Stored(*mpProfile, which);
        mpPageDialog->SetValue(kSliders[which], float(value));
        mpPageDialog->SetText(kInputs[which], std::to_wstring(value));
    }
    mpPageDialog->SetText("max", std::to_wstring(kSkiBudget));
    if (SkiModel(mpPageDialog)) {
        Game* game = Game::Get();
        if (game) {
            const AvatarSet& outfit = game->GetAvatarSet();
            // The stored styles are clamped to the choices the avatar set offers before they are
            // used to build the node.
            mpProfile->SetSuitStyle(SkierPreview::ClampStyle(mpProfile->GetSuitStyle(), outfit.GetDressChoices()));
            mpProfile->SetSkiStyle(SkierPreview::ClampStyle(mpProfile->GetSkiStyle(), outfit.GetSkiChoices()));
        }
        // All three node pointers are dropped, so UpdateSkiModel builds a fresh holder. The new
        // avatar waits as pending until loading finishes.
        mspModelHolder = nullptr;
        mspShownAvatar = nullptr;
        mspPendingAvatar = nullptr;
        if (game) {
            Du3::Pointer<Du3::Node> avatar;
            game->CreateAvatarNode(avatar, 2, 1, mpProfile->GetSuitStyle(), mpProfile->GetSkiStyle());
            mspPendingAvatar = avatar;
        }
    }
    RefreshSkiPage();
}

void StateRaceLiveStartMenu::RefreshSkiPage()
{
    // The values come from the input texts, not the profile, so the sum and presets follow
    // whatever the player typed.
    int values[SKI_VALUES];
    for (int which = 0; which < SKI_VALUES; ++which)
        values[which] = ReadSkiValue(mpPageDialog->GetElementText(kInputs[which]));
    int selected = 3;
    // Counting down leaves the lowest selected preset among 0 to 2; with none selected it stays 3.
    for (int preset = 2; preset >= 0; --preset) {
        if (mpPageDialog->IsSelected(String("preset" + std::to_string(preset))))
            selected = preset;
    }
    int matching = 3;
    for (int preset = 0; preset < 3; ++preset) {
        if (values[SKI_CARVE] == kPresets[preset].carve && values[SKI_GRIP] == kPresets[preset].grip &&
            values[SKI_SPEED] == kPresets[preset].speed)
            matching = preset;
    }
    // A matching preset is selected. Values that match none move a selected preset 0 to 2 over to
    // "preset3".
    if (matching < 3) {
        if (matching != selected)
            mpPageDialog->SetSelected(String("preset" + std::to_string(matching)), true);
    } else if (selected < 3) {
        mpPageDialog->SetSelected("preset3", true);
    }
    // The sum is the plain total of the three values with a "%" sign, not a ratio of kSkiBudget.
    mpPageDialog->SetText("sum", std::to_wstring(values[SKI_CARVE] + values[SKI_GRIP] + values[SKI_SPEED]) + L"%");
    // The skis are redressed only once an avatar is shown. Before then UpdateSkiModel calls this
    // again after the swap.
    if (SkiModel(mpPageDialog) && mspShownAvatar) {
        if (Game* game = Game::Get()) {
            SkiTuning tuning;
            tuning.grip = values[SKI_GRIP];
            tuning.carve = values[SKI_CARVE];
            tuning.speed = values[SKI_SPEED];
            game->DressAvatar(mspShownAvatar, 1, mpProfile->GetSuitStyle(), mpProfile->GetSuitHue(),
                              mpProfile->GetDetailHue(), tuning);
        }
    }
}

void StateRaceLiveStartMenu::SetSkiValue(int which, int value)
{
    mpPageDialog->SetValue(kSliders[which], float(value));
    mpPageDialog->SetText(kInputs[which], std::to_wstring(value));
    // The profile gets the value exactly as passed; callers fit it to the budget first, except
    // "minus" which only lowers it.
    if (which == SKI_CARVE)
        mpProfile->SetSkiCarve(value);
    else if (which == SKI_GRIP)
        mpProfile->SetSkiGrip(value);
    else
        mpProfile->SetSkiSpeed(value);
    RefreshSkiPage();
}

bool StateRaceLiveStartMenu::SkiAction(GuiElement* element)
{
    for (int preset = 0; preset < 4; ++preset) {
        if (element->HasID(String("preset" + std::to_string(preset)))) {
            // A preset writes all three values to the sliders, inputs and profile directly,
            // without FitSkiValue.
            const int values[SKI_VALUES] = {kPresets[preset].carve, kPresets[preset].grip, kPresets[preset].speed};
            for (int which = 0; which < SKI_VALUES; ++which) {
                mpPageDialog->SetValue(kSliders[which], float(values[which]));
                mpPageDialog->SetText(kInputs[which], std::to_wstring(values[which]));
            }
            mpProfile->SetSkiCarve(values[SKI_CARVE]);
            mpProfile->SetSkiGrip(values[SKI_GRIP]);
            mpProfile->SetSkiSpeed(values[SKI_SPEED]);
            RefreshSkiPage();
            return true;
        }
    }
    for (int which = 0; which < SKI_VALUES; ++which) {
        // The other two as the inputs show them.
        const int a = ReadSkiValue(mpPageDialog->GetElementText(kInputs[(which + 1) % SKI_VALUES]));
        const int b = ReadSkiValue(mpPageDialog->GetElementText(kInputs[(which + 2) % SKI_VALUES]));
        const int current = ReadSkiValue(mpPageDialog->GetElementText(kInputs[which]));
        if (element->HasID(kInputs[which])) {
            SetSkiValue(which, FitSkiValue(current, a, b));
            return true;
        }
        if (element->HasID(kSliders[which])) {
            const float slider = mpPageDialog->GetValue(kSliders[which]);
            // A non-finite slider value counts as 0; a finite one is truncated toward zero before
            // fitting.
            const int value = std::isfinite(slider) ? static_cast<int>(slider) : 0;
            SetSkiValue(which, FitSkiValue(value, a, b));
            return true;
        }
        if (element->HasID(kPlus[which])) {
            // "plus" adds 1 only while budget remains. For example, with kSkiBudget 100, a 30 and
            // b 40, a current of 30 is not below 100 - 70, so it stays 30.
            SetSkiValue(which, current < kSkiBudget && current < kSkiBudget - a - b ? current + 1 : current);
            return true;
        }
        if (element->HasID(kMinus[which])) {
            SetSkiValue(which, current > 0 ? current - 1 : current);
            return true;
        }
    }
    return false;
}

void StateRaceLiveStartMenu::UpdateSkiModel()
{
    GuiModel* model = SkiModel(mpPageDialog);
    const TaskManager* tasks = KroSystem::mpSystem ? KroSystem::mpSystem->mpTaskManager : nullptr;
    // The pending avatar is swapped in only when the task manager has no tasks left, or when none
    // exists, so half-loaded resources are never shown.
    if (mspPendingAvatar && (!tasks || tasks->IsEmpty())) {
        if (mspModelHolder && mspShownAvatar)
            mspModelHolder->DetachChild(mspShownAvatar);
        mspShownAvatar = mspPendingAvatar;
        mspPendingAvatar = nullptr;
        // The holder and its directional light are created only once. Later swaps just replace the
        // child. The light's ambient is white, with diffuse and specular black.
        if (!mspModelHolder) {
            mspModelHolder = new Du3::Node;
            mspModelHolder->AttachChild(mspShownAvatar);
            auto* light = new Du3::Light(Du3::Light::LT_DIRECTIONAL);
            light->SetDirection(Vector3(-0.33f, -0.0f, -0.67f));
            light->Ambient = ColorRGBA::White();
            light->Diffuse = ColorRGBA::Black();
            light->Specular = ColorRGBA::Black();
            mspModelHolder->SetLight(light);
        } else {
            mspModelHolder->AttachChild(mspShownAvatar);
        }
        if (model)
            model->SetScene(mspModelHolder, kSkiCamera);
        // Redressing right after the swap gives the new skis the current tuning values.
        RefreshSkiPage();
    }
    if (model)
        model->Update(KroSystem::mpSystem ? KroSystem::mpSystem->GetApplicationTime() : 0.0);
}

void StateRaceLiveStartMenu::Update(double dt)
{
    ModeState::Update(dt);
    // The ski model only runs while the ski page is open with both its dialog and a profile.
    if (mPage == PAGE_SKI && mpPageDialog && mpProfile)
        UpdateSkiModel();
}
