#pragma once

#include "platform/effects/EcoGroup.h"
#include "platform/effects/FeatureMap.h"
#include "platform/engine/HeightFieldP.h"
#include "platform/foundation/scene/Node.h"
#include "platform/foundation/scene/TriMesh.h"

#include <tinyxml.h>

#include <functional>
#include <memory>
#include <vector>

// Small ecosystem fixtures: a model of two named squares, grey maps, a sloped ground, and a walk
// over the instances that EcoSystem::Populate makes (group nodes, then their instances).

// A square of side 2 * half in the x-y plane, facing +z, standing on y = 0.
inline Du3::Pointer<Du3::TriMesh> EcoSquare(float half, const char* name)
{
    auto* vertices = new Du3::Vector3Array({{-half, 0, 0}, {half, 0, 0}, {half, 2 * half, 0}, {-half, 2 * half, 0}});
    Du3::Pointer<Du3::TriMesh> mesh = new Du3::TriMesh(vertices, new Du3::IntArray({0, 1, 2, 0, 2, 3}));
    mesh->SetNormals(new Du3::Vector3Array({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}));
    mesh->SetName(name);
    return mesh;
}

// "model" holding the squares "tree" (side 1) and "rock" (side 0.5).
inline Du3::Pointer<Du3::Node> EcoModel()
{
    Du3::Pointer<Du3::Node> model = new Du3::Node;
    model->SetName("model");
    model->AttachChild(EcoSquare(0.5f, "tree"));
    model->AttachChild(EcoSquare(0.25f, "rock"));
    return model;
}

// A grey map of the given texels (rows from the top) over a world rectangle, distribution ready.
inline std::unique_ptr<FeatureMap> EcoMap(int width, int height, std::vector<unsigned char> grey, Vector2 size,
                                          Vector2 offset)
{
    auto image = std::make_shared<Image>(Image::L8, width, height, 1);
    image->SetData(0, grey);
    auto map = std::make_unique<FeatureMap>(image, size, offset);
    map->CalculateDistribution();
    return map;
}

// The ground y = 1 + 0.5 x.
class SlopeGround : public HeightFieldP {
public:
    float GetHeight(const Vector3& point, Vector3& normal, int& feature) const override
    {
        normal = Vector3(0, 1, 0);
        feature = 0;
        return 1.0f + 0.5f * point.x;
    }
};

// The parsed attributes of one element, e.g. R"(<group object="rock"/>)".
inline std::unique_ptr<TiXmlDocument> EcoElement(const char* xml)
{
    auto document = std::make_unique<TiXmlDocument>();
    document->Parse(xml);
    return document;
}

// Calls visit for every instance holder below the populated node (the grandchildren).
inline void ForEachInstance(Du3::Node* root, const std::function<void(Du3::Node* holder)>& visit)
{
    for (int g = 0; g < root->GetQuantity(); ++g) {
        auto* group = Du3::DynamicCast<Du3::Node>(root->GetChild(g));
        for (int i = 0; group && i < group->GetQuantity(); ++i)
            visit(Du3::DynamicCast<Du3::Node>(group->GetChild(i)));
    }
}

inline int InstanceCount(Du3::Node* root)
{
    int count = 0;
    ForEachInstance(root, [&count](Du3::Node*) { ++count; });
    return count;
}
