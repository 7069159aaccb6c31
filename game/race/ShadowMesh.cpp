#include "game/race/ShadowMesh.h"

#include "game/race/ShadowMeshController.h"
#include "platform/foundation/object/Main.h"
#include "platform/foundation/object/Stream.h"
#include "platform/foundation/scene/SceneStream.h"

using namespace Du3;

const Rtti ShadowMesh::TYPE("Du3.ShadowMesh", &TriMesh::TYPE);
bool ShadowMesh::msStreamRegistered = false;

namespace {

// The factory of both shadow classes: a stream never yields a shadow (its record is skipped and
// every link to it loads empty); the skier builds its shadow anew.
Object* CreateNoShadow(Stream&)
{
    return nullptr;
}

[[maybe_unused]] const bool gShadowMeshStream = ShadowMesh::RegisterStream();

} // namespace

bool ShadowMesh::RegisterStream()
{
    if (!msStreamRegistered) {
        Main::AddInitializer(&ShadowMesh::InitializeFactory);
        msStreamRegistered = true;
    }
    return msStreamRegistered;
}

void ShadowMesh::InitializeFactory()
{
    Stream::RegisterFactory(TYPE.GetName(), &CreateNoShadow);
}

ShadowMesh::ShadowMesh(Vector3Array* vertices, IntArray* indices) : TriMesh(vertices, indices, false, false)
{
    mspMaterial = new MaterialState;
    mspMaterial->Ambient = ColorRGBA(0.5f, 0.5f, 0.5f, 0.5f);
    mspMaterial->Diffuse = ColorRGBA(0.0f, 0.0f, 0.0f, 0.5f);
    mspMaterial->Specular = ColorRGBA(0.0f, 0.0f, 0.0f, 0.5f);
    SetGlobalState(mspMaterial);

    // Drawn only where the stencil is still 0, raising it: overlapping triangles darken once.
    auto* stencil = new StencilBufferState;
    stencil->Enabled = true;
    stencil->Compare = GlobalState::CF_EQUAL;
    stencil->Reference = 0;
    stencil->Mask = 15;
    stencil->OnFail = StencilBufferState::OP_KEEP;
    stencil->OnZFail = StencilBufferState::OP_KEEP;
    stencil->OnZPass = StencilBufferState::OP_INCREMENT;
    SetGlobalState(stencil);

    // The renderer blends only with an alpha state; the material's alpha makes the shadow translucent.
    auto* alpha = new AlphaState;
    alpha->BlendEnabled = true;
    SetGlobalState(alpha);
}

ShadowMesh::~ShadowMesh()
{
    mspMaterial = nullptr;
}

Pointer<ShadowMesh> ShadowMesh::CreateShadow(const std::vector<Pointer<TriMesh>>& geometries, Light* light,
                                             HeightMapP2* heightMap)
{
    int vertexCount = 0;
    std::vector<int32_t> indices;
    for (const Pointer<TriMesh>& geometry : geometries) {
        if (!geometry)
            continue;
        const int count = geometry->GetVertexQuantity();
        if (const IntArray* own = geometry->GetIndices()) {
            const std::vector<int32_t>& data = own->GetData();
            // Only whole triangles of the geometry's own vertices: a shadow index never reaches
            // another geometry's vertices or past the array.
            for (size_t i = 0; i + 2 < data.size(); i += 3) {
                if (data[i] < 0 || data[i] >= count || data[i + 1] < 0 || data[i + 1] >= count || data[i + 2] < 0 ||
                    data[i + 2] >= count)
                    continue;
                for (size_t k = 0; k < 3; ++k)
                    indices.push_back(data[i + k] + vertexCount);
            }
        }
        vertexCount += count;
    }
    Pointer<Vector3Array> vertices = new Vector3Array(std::vector<Vector3>(static_cast<size_t>(vertexCount)));
    Pointer<IntArray> indexArray = new IntArray(std::move(indices));
    Pointer<ShadowMesh> mesh = new ShadowMesh(vertices, indexArray);
    auto* controller = new ShadowMeshController(geometries, light, heightMap);
    controller->SetActive(true);
    mesh->SetController(controller);
    // The vertices are world coordinates: no parent's transformation may move them.
    mesh->SetWorldIsCurrent(true);
    return mesh;
}

std::unique_ptr<StringTree> ShadowMesh::SaveStrings() const
{
    return TypeTree(*this, TYPE, TriMesh::SaveStrings());
}

int ShadowMesh::GetMemoryUsed() const
{
    return TriMesh::GetMemoryUsed() + static_cast<int>(sizeof(mspMaterial));
}
