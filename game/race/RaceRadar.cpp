// The radar of the race HUD: a copy of the track scene's map "radar" seen from above inside the
// radar panel's model element, with a marker for the player and one for the second skier.
//
// The radar root turns the map so that the track's x-z plane becomes the model's x-y plane (-90
// degrees about x: track z runs along the view's y) and moves the map's minimum corner to the
// origin; the model's orthographic view then spans the map's extent across the element, which
// does the two scales (the scene graph scales uniformly only). The view's y runs downwards, as
// the GUI's does: the map reads as seen from above, and the markers, the GUI's own pictures turned
// back into that plane, stand as the GUI shows them.
#include "game/physics/Avatar.h"
#include "game/race/RaceMode.h"
#include "game/race/RaceSystems.h"
#include "platform/foundation/scene/GlobalState.h"
#include "platform/gui/GuiDialog.h"
#include "platform/gui/GuiSystem.h"
#include "platform/gui/GuiText.h"
#include "platform/render/SceneRenderer.h"

#include <cmath>

namespace {

constexpr const char* kRadarPanel = "radar";
constexpr const char* kRadarModel = "radar";
constexpr const char* kRadarMap = "radar";
constexpr const char* kPlayerMarker = "radar_player";
constexpr const char* kGhostMarker = "radar_ghost";
// How large a marker's picture is on the map (track units for the picture's width).
constexpr float kMarkerScale = 200.0f;

// -90 degrees about x (the map seen from above in the model's plane) and +90 degrees (a GUI
// picture laid into the track's x-z plane); exact, the columns being the turned axes.
const Matrix3 kMapTurn = Matrix3::FromColumns(Vector3(1, 0, 0), Vector3(0, 0, -1), Vector3(0, 1, 0));
const Matrix3 kMarkerTurn = Matrix3::FromColumns(Vector3(1, 0, 0), Vector3(0, 0, 1), Vector3(0, -1, 0));

} // namespace

void RaceMode::DropRadar()
{
    mspRadarPlayer = nullptr;
    mspRadarGhost = nullptr;
    mspRadarRoot = nullptr;
}

void RaceMode::BuildRadar()
{
    DropRadar();
    GuiSystem* gui = RaceGui();
    if (!gui)
        return;
    mpRadarPanel = gui->OpenHUD(kRadarPanel, 0, 0, 0, 0.0f);
    if (!mpRadarPanel)
        return;
    auto* model = static_cast<GuiModel*>(mpRadarPanel->GetElementByID(kRadarModel, GuiModel::TYPE));
    if (!model)
        return;

    Du3::Pointer<Du3::Node> root = new Du3::Node;
    root->SetName("radarRoot");
    Du3::Object* source = mspSceneRoot ? mspSceneRoot->GetObjectByName(kRadarMap) : nullptr;
    Du3::Pointer<Du3::Object> copy = source ? source->Copy() : nullptr;
    auto* map = Du3::DynamicCast<Du3::Spatial>(copy.Get());
    // Without a map the bounds stay empty: the radar shows the markers only.
    Vector3 min(0, 0, 0), max(0, 0, 0);
    if (map) {
        gui->GetMinMax(map, min, max);
        root->AttachChild(map);
        if (auto* node = Du3::DynamicCast<Du3::Node>(map)) {
            for (int i = 0; i < node->GetQuantity(); ++i)
                if (Du3::Spatial* child = node->GetChild(i))
                    child->SetCulled(false);
        }
        root->SetGlobalState(new Du3::CullState);
    }
    root->SetLocalRotate(kMapTurn);
    root->SetLocalTranslate(Vector3(-min.x, -min.z, 0.0f));

    // The scales that fit the map's extent into the element: width / (extent x x aspect) along x,
    // height / extent z along z. An axis without extent keeps the scale 1 (nothing divides by
    // zero); the view spans what the element shows at that scale.
    float aspect = gui->GetAspect();
    if (!(aspect > 0.0f) || !std::isfinite(aspect))
        aspect = 1.0f;
    const float extentX = max.x - min.x, extentZ = max.z - min.z;
    const float viewWidth = extentX > 0.0f ? extentX : model->GetWidth() / aspect;
    const float viewHeight = extentZ > 0.0f ? extentZ : model->GetHeight();

    struct Marker {
        const char* name;
        Du3::Pointer<Du3::Node>& node;
        Vector3& centre;
    } markers[] = {{kPlayerMarker, mspRadarPlayer, mRadarPlayerCentre}, {kGhostMarker, mspRadarGhost, mRadarGhostCentre}};
    for (Marker& marker : markers) {
        Du3::Pointer<Du3::Node> picture = gui->GetElementSceneObject(marker.name);
        Du3::Pointer<Du3::Object> pictureCopy = picture ? picture->Copy() : nullptr;
        Du3::Pointer<Du3::Node> node = Du3::DynamicCast<Du3::Node>(pictureCopy.Get());
        if (!node)
            continue;
        if (Du3::Node* parent = node->GetParent())
            parent->DetachChild(node);
        // The picture's centre, scaled and turned as the marker is (half the scale on either axis
        // for a unit square).
        Vector3 low, high;
        if (gui->GetMinMax(node, low, high))
            marker.centre = kMarkerTurn * ((low + high) * (0.5f * kMarkerScale));
        else
            marker.centre = Vector3(0.5f * kMarkerScale, 0.0f, 0.5f * kMarkerScale);
        marker.centre.y = 0.0f;
        root->AttachChild(node);
        auto* material = new Du3::MaterialState;
        material->Ambient = ColorRGBA(1, 1, 1, 1);
        material->Diffuse = ColorRGBA(0, 0, 0, 1);
        node->SetGlobalState(material);
        // The picture faces the view from its back in the map's turn: both faces are drawn. Its
        // clear parts let the map show through (a marker not yet placed lies over the map too).
        auto* bothFaces = new Du3::CullState;
        bothFaces->Enabled = false;
        node->SetGlobalState(bothFaces);
        auto* clear = new Du3::AlphaState;
        clear->BlendEnabled = true;
        clear->TestEnabled = true;
        clear->Test = Du3::AlphaState::CF_GREATER;
        clear->Reference = 0.0f;
        node->SetGlobalState(clear);
        node->SetLocalScale(kMarkerScale);
        node->SetLocalRotate(kMarkerTurn);
        marker.node = node;
    }

    model->SetScene(root);
    model->SetView(0.0f, viewWidth, viewHeight, 0.0f);
    if (SceneRenderer* renderer = RaceRenderer())
        renderer->Bind(root);
    mspRadarRoot = root;
}

void RaceMode::UpdateRadar(Avatar* player, Avatar* second)
{
    const struct {
        Avatar* skier;
        Du3::Node* marker;
        const Vector3& centre;
    } placings[] = {{player, mspRadarPlayer, mRadarPlayerCentre}, {second, mspRadarGhost, mRadarGhostCentre}};
    for (const auto& placing : placings) {
        if (!placing.skier || !placing.marker)
            continue;
        const Vector3 position = placing.skier->GetPosition();
        placing.marker->SetLocalTranslate(Vector3(position.x - placing.centre.x, 0.0f, position.z - placing.centre.z));
    }
}
