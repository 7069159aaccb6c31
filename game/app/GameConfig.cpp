/*
 * Reads the game's settings from the XML document held by the AppConfig base: the edition, tracks
 * with their checkpoints, ad rectangles and ads, track music, texture and uv replacements,
 * ecosystems, the avatar set, and dialog and element replacements. Each query finds its element by
 * a path of (name, id) steps through XmlTools::GetElement, then reads attributes with an
 * AttributeChecker and reports success as `!CheckForErrors()`. Edition-scoped queries go through
 * mEditionId, so they all see the one edition chosen at construction. Apart from the document,
 * edition and language, the object keeps no state between calls.
 */
#include "game/app/GameConfig.h"

#include "platform/engine/AttributeChecker.h"
#include "platform/engine/XmlTools.h"
#include "runtime/Log.h"

#include <cfloat>
#include <climits>
#include <string>
#include <unordered_map>

namespace {

// Serves as an "unbounded" limit: the range -AnyFloat..AnyFloat accepts any finite float.
constexpr float AnyFloat = FLT_MAX;

}

// mEditionId is the decimal text of the edition number; edition 2 becomes "2", which is then
// matched against the "id" attribute of an <edition> element.
GameConfig::GameConfig(TiXmlDocument* document, int edition, const String& language)
    : AppConfig(document), mEdition(edition), mLanguage(language), mEditionId(std::to_string(edition))
{
}

GameConfig::~GameConfig() = default;

TiXmlElement* GameConfig::GetEditionElement() const
{
    // The path is <editions> then the <edition> whose id equals mEditionId; the result is null
    // when no edition matches, and the callers check for that.
    return XmlTools::GetElement(GetRoot(), {{"editions", ""}, {"edition", mEditionId}});
}

// online is written only when "onlinemodes" reads; any text other than "0" counts as online, so
// "1" and "2" both give true. Without an edition element the result is false and both outputs stay
// untouched.
bool GameConfig::GetEdition(String& name, bool& online) const
{
    TiXmlElement* edition = GetEditionElement();
    if (!edition)
        return false;
    AttributeChecker checker(edition);
    // "id" and "changeuserdata" are passed to the checker as ignored, and CanChangeUserData
    // ignores the other attributes, so each reader handles its own share of the edition element's
    // attributes.
    checker.IgnoreAttribute("id");
    checker.IgnoreAttribute("changeuserdata");
    checker.ReadString("name", name, true);
    String onlineModes;
    if (checker.ReadString("onlinemodes", onlineModes, true))
        online = !(onlineModes == "0");
    return !checker.CheckForErrors();
}

// A failed read is not reported; the result is whatever name was read, or empty when no edition
// matches.
String GameConfig::GetEditionName() const
{
    String name;
    bool online = false;
    GetEdition(name, online);
    return name;
}

// Without an edition, or when the checker reports errors, the answer is false; otherwise only the
// exact value "0" forbids the change.
bool GameConfig::CanChangeUserData() const
{
    TiXmlElement* edition = GetEditionElement();
    if (!edition)
        return false;
    AttributeChecker checker(edition);
    checker.IgnoreAttribute("id");
    checker.IgnoreAttribute("name");
    checker.IgnoreAttribute("onlinemodes");
    String change;
    checker.ReadString("changeuserdata", change, true);
    if (checker.CheckForErrors())
        return false;
    return !(change == "0");
}

TArray<int> GameConfig::GetTrackIds() const
{
    return XmlTools::GetIds(XmlTools::GetElement(GetRoot(), "tracks", "", false), "track");
}

// Returns false at once for an unknown track or a missing <checkpoints> list; errors in the
// track's own attributes or in any checkpoint only clear the result, and every checkpoint position
// is still filled in.
bool GameConfig::GetTrack(int trackId, String& name, int& startPosition, TArray<int>& checkpoints) const
{
    TiXmlElement* track = XmlTools::GetElement(GetRoot(), {{"tracks", ""}, {"track", std::to_string(trackId)}});
    if (!track)
        return false;
    AttributeChecker checker(track);
    checker.IgnoreAttribute("id");
    checker.ReadString("name", name, true);
    checker.ReadInt("startposition", startPosition, true);
    bool passed = !checker.CheckForErrors();

    TiXmlElement* list = XmlTools::GetElement(track, "checkpoints", "", false);
    if (!list) {
        LogError("missing checkpoints for track %s", name.c_str());
        return false;
    }
    TArray<int> ids = XmlTools::GetIds(list, "checkpoint");
    // The element of each id is the first checkpoint whose "id" reads exactly so: all found in one
    // pass instead of one search per id, which grew with the square of the count.
    std::unordered_map<std::string, TiXmlElement*> byId;
    // Reserving for the id count avoids rehashing while the map fills.
    byId.reserve(static_cast<size_t>(ids.GetQuantity()));
    for (TiXmlElement* checkpoint = list->FirstChildElement("checkpoint"); checkpoint;
         checkpoint = checkpoint->NextSiblingElement("checkpoint")) {
        // try_emplace keeps the first element for each id text: with two checkpoints whose id is
        // "5", the earlier one wins and the later one is never read.
        if (const char* id = checkpoint->Attribute("id"))
            byId.try_emplace(id, checkpoint);
    }
    // checkpoints gets one slot per id, in the order GetIds returned them.
    checkpoints.SetQuantity(ids.GetQuantity());
    for (int i = 0; i < ids.GetQuantity(); ++i) {
        // The lookup key is the decimal text of the id, so an attribute written as "05" never
        // matches the id 5.
        const auto found = byId.find(std::to_string(ids[i]));
        // When no checkpoint's id text matches, the checker gets a null element.
        AttributeChecker pointChecker(found != byId.end() ? found->second : nullptr);
        pointChecker.IgnoreAttribute("id");
        pointChecker.ReadInt("position", checkpoints[i], true);
        if (pointChecker.CheckForErrors())
            passed = false;
    }
    return passed;
}

bool GameConfig::GetAdRect(int rectId, String& texture, float& u0, float& v0, float& u1, float& v1) const
{
    TiXmlElement* rect = XmlTools::GetElement(GetRoot(), {{"adrects", ""}, {"adrect", std::to_string(rectId)}});
    if (!rect)
        return false;
    AttributeChecker checker(rect);
    String id;
    // "id" is read into a local that is then discarded, so the checker accounts for it alongside
    // the other attributes.
    checker.ReadString("id", id, true);
    checker.ReadString("texture", texture, true);
    // Texture coordinates take any finite value, negative ones included.
    checker.ReadFloat("u0", u0, true, -AnyFloat, AnyFloat);
    checker.ReadFloat("v0", v0, true, -AnyFloat, AnyFloat);
    checker.ReadFloat("u1", u1, true, -AnyFloat, AnyFloat);
    checker.ReadFloat("v1", v1, true, -AnyFloat, AnyFloat);
    return !checker.CheckForErrors();
}

TArray<int> GameConfig::GetAdIds() const
{
    return XmlTools::GetIds(XmlTools::GetElement(GetEditionElement(), "ads", "", false), "ad");
}

bool GameConfig::GetAd(int adId, int& group) const
{
    // The path repeats the edition path of GetEditionElement and goes on to <ads> and then the
    // <ad> of that id.
    TiXmlElement* ad = XmlTools::GetElement(GetRoot(),
                                            {{"editions", ""}, {"edition", mEditionId}, {"ads", ""}, {"ad", std::to_string(adId)}});
    if (!ad)
        return false;
    AttributeChecker checker(ad);
    int id = 0;
    checker.ReadInt("id", id, true);
    checker.ReadInt("group", group, true);
    return !checker.CheckForErrors();
}

bool GameConfig::GetTrackMusic(const String& musicId, String& file) const
{
    // An empty music id is rejected before any lookup.
    if (musicId.IsEmpty())
        return false;
    TiXmlElement* music = XmlTools::GetElement(GetRoot(),
                                               {{"editions", ""}, {"edition", mEditionId}, {"music", ""}, {"track", musicId}});
    if (!music)
        return false;
    AttributeChecker checker(music);
    String id;
    checker.ReadString("id", id, true);
    checker.ReadString("file", file, true);
    return !checker.CheckForErrors();
}

TArray<TextureReplacement> GameConfig::GetTextureReplacements(const String& edition, const String& track,
                                                              const String& weather) const
{
    TArray<TextureReplacement> replacements;
    TiXmlElement* top = XmlTools::GetElement(GetRoot(), "texturereplacements", "", false);
    if (!top)
        return replacements;
    TArray<TiXmlElement*> textures;
    // Collects the <texture> children of each <replacementgroup> that GetFilteredElements selects
    // for this edition, track and weather.
    XmlTools::GetFilteredElements(top, "replacementgroup", {{"edition", edition}, {"track", track}, {"weather", weather}},
                                  "texture", false, textures);
    for (TiXmlElement* texture : textures) {
        TextureReplacement record;
        AttributeChecker checker(texture);
        checker.ReadString("id", record.textureName, false);
        checker.ReadString("imagefilename", record.imageFileName, true);
        checker.ReadString("alphafilename", record.alphaFileName, false);
        // The error check's result is discarded: each texture gets a record even when its
        // attributes fail, with "imagefilename" being the only required one.
        checker.CheckForErrors();
        replacements.Append(record);
    }
    return replacements;
}

TArray<UvReplacement> GameConfig::GetUvReplacements(const String& edition, const String& track, const String& weather) const
{
    TArray<UvReplacement> replacements;
    TiXmlElement* top = XmlTools::GetElement(GetRoot(), "uvreplacements", "", false);
    if (!top)
        return replacements;
    TArray<TiXmlElement*> meshes;
    XmlTools::GetFilteredElements(top, "replacementgroup", {{"edition", edition}, {"track", track}, {"weather", weather}},
                                  "mesh", false, meshes);
    for (TiXmlElement* mesh : meshes) {
        UvReplacement record;
        AttributeChecker checker(mesh);
        checker.ReadString("id", record.meshName, false);
        checker.ReadString("from", record.fromUvSet, true);
        checker.ReadString("to", record.toUvSet, false);
        checker.CheckForErrors();
        replacements.Append(record);
    }
    return replacements;
}

TArray<TiXmlElement*> GameConfig::GetEcosystems(const String& edition, const String& track) const
{
    TArray<TiXmlElement*> systems;
    TiXmlElement* top = XmlTools::GetElement(GetRoot(), "ecosystems", "", false);
    if (top)
        XmlTools::GetFilteredElements(top, "eco", {{"edition", edition}, {"track", track}}, "system", false, systems);
    return systems;
}

// A null output pointer marks the matching attribute as ignored rather than read, so callers
// choose which fields they need. Counts must lie in 0..INT_MAX, and the instance area must be at
// least 0. Of the attributes whose pointer is non-null, only "insert_position" is optional.
bool GameConfig::ReadEcosystem(TiXmlElement* system, String* id, String* type, int* minCount, int* maxCount,
                               float* tmpInstanceArea, String* modelFile, String* map, String* mapMesh, int* insertPosition)
{
    AttributeChecker checker(system);
    auto text = [&checker](const char* name, String* value) {
        if (value)
            checker.ReadString(name, *value, true);
        else
            checker.IgnoreAttribute(name);
    };
    auto count = [&checker](const char* name, int* value, bool required) {
        if (value)
            checker.ReadInt(name, *value, required, 0, INT_MAX);
        else
            checker.IgnoreAttribute(name);
    };
    text("id", id);
    text("type", type);
    count("mincount", minCount, true);
    count("maxcount", maxCount, true);
    if (tmpInstanceArea)
        checker.ReadFloat("tmpinstancearea", *tmpInstanceArea, true, 0.0f, AnyFloat);
    else
        checker.IgnoreAttribute("tmpinstancearea");
    text("modelfile", modelFile);
    text("map", map);
    text("mapmesh", mapMesh);
    count("insert_position", insertPosition, false);
    return !checker.CheckForErrors();
}

// Appends every <group> child to groups without clearing it first. Returns true only when all
// children are groups, which includes an element that has no children at all, and false for a null
// element.
bool GameConfig::FindGroup(TiXmlElement* element, TArray<TiXmlElement*>& groups)
{
    if (!element)
        return false;
    bool onlyGroups = true;
    for (TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (std::string(child->Value()) == "group")
            groups.Append(child);
        else
            onlyGroups = false;
    }
    return onlyGroups;
}

bool GameConfig::GetAvatarSet(int& dressCount, String& dressName, int& skiCount, String& skiName, String& shirtName,
                              String& helmetName) const
{
    // The <avatar> element sits under the edition; the two counts are required and the four names
    // are optional.
    TiXmlElement* avatar = XmlTools::GetElement(GetEditionElement(), "avatar", "", false);
    if (!avatar)
        return false;
    AttributeChecker checker(avatar);
    checker.ReadInt("dressCount", dressCount, true);
    checker.ReadString("dressName", dressName, false);
    checker.ReadInt("skiCount", skiCount, true);
    checker.ReadString("skiName", skiName, false);
    checker.ReadString("shirtName", shirtName, false);
    checker.ReadString("helmetName", helmetName, false);
    return !checker.CheckForErrors();
}

bool GameConfig::GetDialogReplacement(const String& dialogName, String& replacement) const
{
    TiXmlElement* replacements = XmlTools::GetElement(GetEditionElement(), "dialogreplacements", "", false);
    // The dialog is looked up before the emptiness check, so an empty name gives false even when a
    // matching element exists.
    TiXmlElement* dialog = XmlTools::GetElement(replacements, "dialog", dialogName, true);
    if (!dialog || dialogName.IsEmpty())
        return false;
    AttributeChecker checker(dialog);
    checker.IgnoreAttribute("id");
    checker.ReadString("to", replacement, false);
    return !checker.CheckForErrors();
}

bool GameConfig::GetElementReplacement(const String& elementName, String& replacement, float& scale,
                                       int& horizontalAlignment, int& verticalAlignment) const
{
    TiXmlElement* replacements = XmlTools::GetElement(GetEditionElement(), "dialogreplacements", "", false);
    TiXmlElement* element = XmlTools::GetElement(replacements, "element", elementName, true);
    if (!element || elementName.IsEmpty())
        return false;
    AttributeChecker checker(element);
    checker.IgnoreAttribute("id");
    checker.ReadString("to", replacement, false);
    // The defaults are set before the optional reads, so a missing attribute leaves scale 1 and
    // both alignments at 1, the position of "center" in each list; for example, "bottom" gives a
    // valign of 2.
    scale = 1.0f;
    checker.ReadFloat("scale", scale, false, -AnyFloat, AnyFloat);
    verticalAlignment = 1;
    checker.ReadEnum("valign", verticalAlignment, false, {"top", "center", "bottom"});
    horizontalAlignment = 1;
    checker.ReadEnum("halign", horizontalAlignment, false, {"left", "center", "right"});
    return !checker.CheckForErrors();
}
