// Every name a caller looks up in the generated data: the file, the object and its type.
#include "platform/effects/ReplayCamera.h"
#include "platform/foundation/scene/Animation.h"
#include "platform/foundation/scene/Bone.h"
#include "platform/foundation/scene/Camera.h"
#include "platform/foundation/scene/Mixer.h"
#include "platform/foundation/scene/SlicedMesh.h"
#include "platform/sound/SoundNode.h"
#include "tests/tools/content/ContentFixture.h"

#include <tinyxml.h>

#include <cstdio>
#include <set>

using namespace Du3;

namespace {

// One lookup: the data file as LoadObjects takes it (without extension), the object's name, and
// the type it must be or derive from.
struct NameRow {
    const char* file;
    const char* object;
    const Rtti* type;
};

// The object of that name in any top-level object of the file (the objects themselves first).
Object* Find(const std::vector<Pointer<Object>>& objects, const char* name)
{
    // Top-level objects are matched by their own name first, so one of them wins over a same-named
    // object nested anywhere in the file. Otherwise the match comes from the first top-level
    // object whose subtree holds the name, in file order.
    for (const Pointer<Object>& object : objects) {
        if (object->GetName() == String(name))
            return object.Get();
    }
    for (const Pointer<Object>& object : objects) {
        if (Object* found = object->GetObjectByName(name))
            return found;
    }
    return nullptr;
}

std::vector<NameRow> Rows()
{
    std::vector<NameRow> rows = {
        {"scene/demo/demo", "trackShape", &SlicedMesh::TYPE},
        {"scene/demo/demo", "worldShape", &SlicedMesh::TYPE},
        {"scene/demo/demo", "terrainMapShape", &TriMesh::TYPE},
        {"scene/demo/demo", "flags", &Node::TYPE},
        {"scene/demo/demo", "markersShape", &Spatial::TYPE},
        {"scene/demo/demo", "sounds", &Node::TYPE},
        {"scene/demo/demo", "startbeep_SNode", &SoundNode::TYPE},
        {"scene/demo/demo", "lift", &Spatial::TYPE},
        {"scene/demo/demo", "radar", &Node::TYPE},
        {"scene/demo/demo", "bannersCollShape1", &TriMesh::TYPE},
        {"scene/demo/demo", "bannersCollShape2", &TriMesh::TYPE},
        {"scene/demo/demo", "bannersCollShape3", &TriMesh::TYPE},
        {"scene/demo/demo", "finish_banner", &TriMesh::TYPE},
        {"scene/demo/demo", "trackCurveShape", &SegmentedCurve::TYPE},
        {"scene/demo/demo", "finish_curveShape1", &SegmentedCurve::TYPE},
        {"scene/demo/demo", "nets_curveShape1", &SegmentedCurve::TYPE},
        {"scene/demo/demo", "nets_curveShape2", &SegmentedCurve::TYPE},
        {"scene/demo/demo", "nets_hanging_curveShape1", &SegmentedCurve::TYPE},
        {"scene/demo/demo", "boards_curveShape1", &SegmentedCurve::TYPE},
        {"scene/demo/demo", "lift_curveShape", &SegmentedCurved::TYPE},
        {"scene/demo/demo_bsp", "demo_bsp", &Node::TYPE},
        {"scene/demo/demo_cam", "start", &ReplayCamera::TYPE},
        {"scene/demo/sbox", "sbox", &Node::TYPE},
        {"scene/eco/trees", "tree_a", &Spatial::TYPE},
        {"scene/eco/trees", "tree_b", &Spatial::TYPE},
        {"scene/skier/skier", "bkn_c", &Bone::TYPE},
        {"scene/skier/skier", "persp", &Camera::TYPE},
        {"scene/skier/skier", "top", &Camera::TYPE},
        {"scene/skier/skier", "front", &Camera::TYPE},
        {"scene/skier/skier", "side", &Camera::TYPE},
        {"scene/skier/skier", "skier_collisionbox_mesh", &Spatial::TYPE},
        {"scene/skier/skier", "skier_male", &Node::TYPE},
        {"scene/skier/skier", "skier_female", &Node::TYPE},
        {"scene/skier/skier", "skier_both", &Node::TYPE},
        {"scene/skier/skier", "shoesShape", &TriMesh::TYPE},
        {"scene/skier/skier", "skier_game", &Node::TYPE},
        {"scene/skier/skier", "game_ski", &Node::TYPE},
        {"scene/skier/skier", "game_skiShape", &TriMesh::TYPE},
        {"scene/skier/skier", "game_pole", &Node::TYPE},
        {"scene/skier/skier", "game_poleShape", &TriMesh::TYPE},
        {"scene/skier/skier", "shadow", &Spatial::TYPE},
        {"scene/skier/skier", "skier_menu", &Node::TYPE},
        {"scene/skier/skier", "menu_ski", &Node::TYPE},
        {"scene/skier/skier", "menu_skiShape", &TriMesh::TYPE},
        {"scene/skier/skier", "menu_poleShape", &TriMesh::TYPE},
        {"scene/skier/skier", "cameras", &Node::TYPE},
        {"scene/skier/skier", "cam_guiShape1", &Camera::TYPE},
        {"scene/skier/skier", "cam_guiShape2", &Camera::TYPE},
        {"scene/bike", "bkn_c", &Bone::TYPE},
        {"scene/gro/gro", "trackShape", &SlicedMesh::TYPE},
        {"scene/gro/gro", "finish_curveShape1", &SegmentedCurve::TYPE},
    };
    // The skier's further bones; each becomes a Bone row for the skier file.
    static const char* const kBones[] = {"hft_r", "hft_l", "kni_r", "kni_l", "frs_r", "frs_l", "elb_2_r",
                                         "elb_2_l", "hnd_r", "hnd_l", "slt_2_r", "slt_2_l", "rkn_c", "brs_c",
                                         "slt_c", "hls_1_c", "ctrl_stk_r", "ctrl_stk_l", "kfr_c"};
    for (const char* bone : kBones)
        rows.push_back({"scene/skier/skier", bone, &Bone::TYPE});
    // The rows keep c_str() pointers into these strings. The strings therefore live in static
    // storage and are filled only on the first call, so the pointers stay valid after Rows returns
    // and on later calls.
    static std::vector<std::string> names;
    if (names.empty()) {
        for (const char* g : {"male", "female"}) {
            for (const char* part : {"_dressShape", "_helmetShape", "_faceShape", "_face", "_glovesShape",
                                     "_glassframeShape", "_glassShape"})
                names.push_back(std::string(g) + part);
        }
        // Twelve loading animation shapes, loading_ani_0_shape to loading_ani_11_shape.
        for (int i = 0; i < 12; ++i)
            names.push_back("loading_ani_" + std::to_string(i) + "_shape");
    }
    for (const std::string& name : names) {
        // rfind at position 0 is a starts-with test; the compare on the next line is an ends-with
        // test.
        const bool loading = name.rfind("loading", 0) == 0;
        const bool group = name.size() > 5 && name.compare(name.size() - 5, 5, "_face") == 0;
        // Loading names go to gui/loading as Spatial. "male_face" ends in "_face" and must be a
        // Node, while "male_faceShape" and the other parts must be TriMesh.
        rows.push_back({loading ? "gui/loading" : "scene/skier/skier", name.c_str(),
                        loading ? &Spatial::TYPE : (group ? &Node::TYPE : &TriMesh::TYPE)});
    }
    return rows;
}

TEST(NamesContentTest, EveryNameACallerLooksUpIsThereWithItsType)
{
    // Each file is loaded once and kept by name, so rows for the same file share one load.
    std::map<std::string, std::vector<Pointer<Object>>> files;
    for (const NameRow& row : Rows()) {
        auto it = files.find(row.file);
        if (it == files.end())
            it = files.emplace(row.file, LoadObjects(row.file)).first;
        Object* object = Find(it->second, row.object);
        ASSERT_NE(object, nullptr) << row.file << ": " << row.object;
        // IsDerived accepts subclasses, and the failure message names the object's actual type.
        EXPECT_TRUE(object->IsDerived(*row.type)) << row.file << ": " << row.object << " is a " << object->GetType().GetName();
    }
    // The race's state: the lift with a depth state, the markers a spatial, the root bones' mixers.
    auto* lift = DynamicCast<Spatial>(Find(files["scene/demo/demo"], "lift"));
    EXPECT_NE(lift->GetGlobalState(GlobalState::ZBUFFER), nullptr);
    EXPECT_NE(DynamicCast<Bone>(Find(files["scene/skier/skier"], "bkn_c"))->GetMixer(), nullptr);
    EXPECT_NE(DynamicCast<Bone>(Find(files["scene/bike"], "bkn_c"))->GetMixer(), nullptr);
    // The root is each file's first object; the curves are further top-level objects.
    EXPECT_NE(DynamicCast<Node>(files["scene/demo/demo"][0].Get()), nullptr);
    EXPECT_NE(FindCurve(files["scene/demo/demo"], "trackCurveShape"), nullptr);
    EXPECT_NE(FindCurve(files["scene/gro/gro"], "finish_curveShape1"), nullptr);
}

TEST(NamesContentTest, TheSkierShapesCarryTheTexturesTheAvatarBuilderReplaces)
{
    // LoadRoot gives the file's root node, and every lookup below searches its subtree by name.
    Pointer<Node> skier = LoadRoot("scene/skier/skier");
    ASSERT_NE(skier, nullptr);
    for (const char* g : {"male", "female"}) {
        for (const char* part : {"_dressShape", "_helmetShape", "_faceShape", "_glovesShape", "_glassframeShape",
                                 "_glassShape"}) {
            // Each shape is found by the gender prefix plus the part, for example
            // "female_helmetShape".
            auto* shape = DynamicCast<TriMesh>(skier->GetObjectByName((std::string(g) + part).c_str()));
            ASSERT_NE(shape, nullptr) << g << part;
            // The face's material is on its node (below).
            EXPECT_EQ(shape->GetGlobalState(GlobalState::MATERIAL) != nullptr, std::string(part) != "_faceShape") << g << part;
            ASSERT_NE(shape->GetEffect(), nullptr) << g << part;
            // The first texture's image must come from a file definition, whose file name the
            // prefix check reads.
            auto* file = DynamicCast<FileImageDefinition>(shape->GetEffect()->GetTexture(0)->GetImageDefinition());
            ASSERT_NE(file, nullptr) << g << part;
            // The file names use '\' as the avatar builder's directory rule expects.
            EXPECT_EQ(std::string(file->GetImageFileName().c_str()).rfind("textures\\skier\\", 0), 0u) << g << part;
        }
        // Three dress layers: the colour blend (a file in the outfit folder), the detail, the shirt.
        Effect* dress = DynamicCast<TriMesh>(skier->GetObjectByName((std::string(g) + "_dressShape").c_str()))->GetEffect();
        // The dress effect holds exactly three textures. The first must have Apply value 3 and the
        // other two value 1.
        ASSERT_EQ(dress->GetTextureQuantity(), 3);
        EXPECT_EQ(dress->GetTexture(0)->Apply, 3);
        EXPECT_EQ(dress->GetTexture(1)->Apply, 1);
        EXPECT_EQ(dress->GetTexture(2)->Apply, 1);
        // The face's node, which the alpha fade looks up, holds the face mesh and the material it
        // is drawn with.
        auto* face = DynamicCast<Node>(skier->GetObjectByName((std::string(g) + "_face").c_str()));
        ASSERT_NE(face, nullptr);
        // The face node's first child is the face shape of the same gender.
        EXPECT_EQ(face->GetChild(0)->GetName(), String((std::string(g) + "_faceShape").c_str()));
        EXPECT_NE(face->GetGlobalState(GlobalState::MATERIAL), nullptr);
    }
    // The menu pole lies outside the menu skis; the race parts below the race node.
    auto* menuSki = DynamicCast<Node>(skier->GetObjectByName("menu_ski"));
    ASSERT_NE(menuSki, nullptr);
    // A search from menu_ski must not reach menu_poleShape.
    EXPECT_EQ(menuSki->GetObjectByName("menu_poleShape"), nullptr);
    for (const char* name : {"game_ski", "game_pole", "shadow"})
        EXPECT_NE(skier->GetObjectByName("skier_game")->GetObjectByName(name), nullptr) << name;
    // The boots are one shape, shared by both bodies.
    std::vector<Object*> shapes;
    // GetAllObjectsByName collects every object of that name, and exactly one named shoesShape may
    // exist under the skier root.
    skier->GetAllObjectsByName("shoesShape", shapes);
    ASSERT_EQ(shapes.size(), 1u);
}

// Every data file the configuration (and the GUI description, once there) names exists.
TEST(NamesContentTest, EveryFileTheConfigurationNamesExists)
{
    std::string text;
    // The configuration is read from the build data and must parse to a root element.
    ASSERT_TRUE(BuildData().ReadFile("AppConfig.xml", text));
    TiXmlDocument document;
    document.Parse(text.c_str());
    ASSERT_NE(document.RootElement(), nullptr);
    std::vector<std::string> files;
    // Walks every element depth first and collects the data files it names. Non-empty file,
    // imagefilename, alphafilename and map attributes are taken as written, and modelfile gets
    // ".wmof" appended.
    std::function<void(const TiXmlElement*)> walk = [&](const TiXmlElement* element) {
        for (const char* attribute : {"file", "imagefilename", "alphafilename", "map"}) {
            if (const char* value = element->Attribute(attribute); value && *value)
                files.push_back(value);
        }
        if (const char* model = element->Attribute("modelfile"))
            files.push_back(std::string(model) + ".wmof");
        // A track with a startposition names five files derived from its name. For "demo" these
        // are scene/demo/demo.wmof, demo_bsp.wmof and demo_cam.wmof in the same folder,
        // scene/demo/sbox.wmof and textures/demo/trackarea.png.
        if (std::string(element->Value()) == "track" && element->Attribute("startposition")) {
            const std::string name = element->Attribute("name");
            files.push_back("scene/" + name + "/" + name + ".wmof");
            files.push_back("scene/" + name + "/" + name + "_bsp.wmof");
            files.push_back("scene/" + name + "/" + name + "_cam.wmof");
            files.push_back("scene/" + name + "/sbox.wmof");
            files.push_back("textures/" + name + "/trackarea.png");
        }
        for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
            walk(child);
    };
    walk(document.RootElement());
    std::string gui;
    // gui/gui.xml is optional. When it can be read, the file attribute of each top-level graphic
    // element is checked too.
    if (BuildData().ReadFile("gui/gui.xml", gui)) {
        TiXmlDocument guiDocument;
        guiDocument.Parse(gui.c_str());
        ASSERT_NE(guiDocument.RootElement(), nullptr);
        for (const TiXmlElement* graphic = guiDocument.RootElement()->FirstChildElement("graphic"); graphic;
             graphic = graphic->NextSiblingElement("graphic"))
            files.push_back(graphic->Attribute("file"));
    }
    // At least eight names are required, so a configuration that names nothing cannot pass.
    ASSERT_GE(files.size(), 8u);
    for (const std::string& file : files)
        EXPECT_TRUE(BuildData().FileExists(file.c_str())) << file;
}

} // namespace
