/*
 * Loads the GUI description, builds element trees from it, keeps the open dialogs and HUDs, and
 * routes keys, typed text and pointer events to them. LoadXml indexes dialogs, HUDs and templates
 * by their lower-case id and test-builds each one. OpenDialog and OpenHUD then build a fresh tree
 * with Build and run CreateTree, so that Created runs with the nearest dialog on the mBuilding
 * stack, and they record the fade-in in mOpened. Closing moves a dialog into mClosing, where it is
 * still drawn while it fades until Update frees it. Labels come from per-id overrides in mTexts,
 * then from the string table, then from the raw text.
 */
#include "platform/gui/GuiSystem.h"

#include "platform/engine/AttributeChecker.h"
#include "platform/engine/KeyEvent.h"
#include "platform/engine/KroApplication.h"
#include "platform/engine/Keys.h"
#include "platform/engine/KroSystem.h"
#include "platform/engine/WideText.h"
#include "platform/foundation/scene/Geometry.h"
#include "platform/foundation/scene/Node.h"
#include "platform/foundation/scene/Texture.h"
#include "platform/foundation/scene/TriMesh.h"
#include "platform/gui/GlGuiPainter.h"
#include "platform/gui/GuiButton.h"
#include "platform/gui/GuiFont.h"
#include "platform/gui/GuiInput.h"
#include "platform/gui/GuiPainter.h"
#include "platform/gui/StringTable.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/SceneRenderer.h"
#include "runtime/Log.h"

#include <algorithm>
#include <cstring>

const Du3::Rtti GuiInputEvent::TYPE("GuiInputEvent", &Event::TYPE);

namespace {

// Table keys are stored in lower case, so lookups by name ignore case. mColors and mFactories are
// keyed as written, so lookups in them are case-sensitive.
std::string Lower(const String& text)
{
    return text.ToLower().Std();
}

const char* Name(const TiXmlElement* xml) { return xml->Value(); }

// The kinds of element the description knows besides the application's own.
enum class Kind { Unknown, Container, Text, Number, Image, Button, Slider, Input, Radio, CheckBox, Link, Model };

// Matches the XML tag exactly, case included. "dialog", "hud" and tags with a registered factory
// give Unknown here; Build handles them before it looks at the kind.
Kind KindOf(const char* name)
{
    static const std::pair<const char*, Kind> kinds[] = {
        {"container", Kind::Container}, {"text", Kind::Text},     {"number", Kind::Number},
        {"image", Kind::Image},         {"button", Kind::Button}, {"slider", Kind::Slider},
        {"input", Kind::Input},         {"radio", Kind::Radio},   {"checkbox", Kind::CheckBox},
        {"link", Kind::Link},           {"model", Kind::Model},
    };
    for (const auto& [kindName, kind] : kinds)
        if (std::strcmp(kindName, name) == 0)
            return kind;
    return Kind::Unknown;
}

// The GUI's own colour names and what they are when the description does not give them.
const std::pair<const char*, ColorRGBA> kBuiltInColors[] = {
    {"text", {0, 0, 0, 1}},          {"hover", {1, 1, 1, 1}},       {"button", {0.6f, 0.7f, 0.8f, 1}},
    {"selected", {0.3f, 0.5f, 0.8f, 1}}, {"ghosted", {0.5f, 0.5f, 0.5f, 1}}, {"input", {1, 1, 1, 1}},
    {"focus", {1, 0.8f, 0, 1}},      {"wireframe", {0, 1, 0, 1}},
};

}

GuiSystem::GuiSystem() = default;

GuiSystem::~GuiSystem()
{
    // Dialogs go before the painter and the font they might still refer to.
    mDialogs.clear();
    mHUDs.clear();
    mClosing.clear();
}

bool GuiSystem::Init(TiXmlElement* root)
{
    return LoadXml(root);
}

bool GuiSystem::LoadXml(TiXmlElement* root)
{
    if (!root) {
        LogError("GuiSystem: no GUI description");
        return false;
    }
    // The root is cloned so the definitions survive after the caller frees its document. Every
    // entry of mDialogDefs, mHUDDefs and mTemplates points into mDescription, which must therefore
    // outlive the tables.
    mDescription.reset(static_cast<TiXmlElement*>(root->Clone()));
    mDialogDefs.clear();
    mHUDDefs.clear();
    mTemplates.clear();
    mColors.clear();
    // Graphics added by AddGuiElements stay; the description's own are read again.
    for (TiXmlElement* child = mDescription->FirstChildElement(); child; child = child->NextSiblingElement()) {
        const char* kind = Name(child);
        const char* id = child->Attribute("id");
        if (std::strcmp(kind, "graphic") == 0 || std::strcmp(kind, "color") == 0) {
            ReadGraphics(child, "gui.xml");
            continue;
        }
        // A tag with a registered factory also counts as a dialog definition, so an application's
        // own dialog kinds can be opened by name like a dialog. A factory registered after this
        // point comes too late for top-level definitions.
        const bool dialogKind = std::strcmp(kind, "dialog") == 0 || mFactories.count(kind);
        const bool hud = std::strcmp(kind, "hud") == 0;
        const bool templ = std::strcmp(kind, "template") == 0;
        if (!dialogKind && !hud && !templ) {
            LogError("gui.xml: unknown element kind <%s> '%s'", kind, id ? id : "");
            continue;
        }
        if (!id || !*id) {
            LogError("gui.xml: <%s> without \"id\"", kind);
            continue;
        }
        // Templates, HUDs and dialogs have separate tables, so the same id may appear once in each
        // of them.
        auto& table = templ ? mTemplates : hud ? mHUDDefs : mDialogDefs;
        // Ids clash regardless of case: "Main" and "main" in the same table are the same
        // definition, and the second one is skipped.
        if (table.count(Lower(id))) {
            LogError("gui.xml: <%s> '%s' given twice; the first one is kept", kind, id);
            continue;
        }
        table[Lower(id)] = child;
    }
    // Build every definition once, so that every problem is reported now rather than when the
    // game first opens the dialog; the objects are thrown away again.
    for (auto* table : {&mDialogDefs, &mHUDDefs}) {
        for (const auto& [name, xml] : *table)
            delete BuildDialog(xml, xml->Attribute("id"), table == &mHUDDefs);
    }
    // A template must hold exactly one element, because FindXML returns the template's first child
    // as the element to build.
    for (const auto& [name, xml] : mTemplates) {
        TiXmlElement* element = xml->FirstChildElement();
        if (!element || element->NextSiblingElement())
            LogError("gui.xml: template '%s' must hold exactly one element", xml->Attribute("id"));
        else
            delete Build(element, nullptr, 1.0f, String("template '") + xml->Attribute("id") + "'");
    }
    // Returns true whenever a root exists. Problems in single definitions are logged and skipped;
    // they never make loading fail.
    return true;
}

// Graphic ids are stored in lower case and looked up through Lower in GetGraphicFile. Colour ids
// are stored as written and must match exactly in GetColor.
void GuiSystem::ReadGraphics(TiXmlElement* element, const String& file)
{
    AttributeChecker check(element);
    String id;
    check.ReadString("id", id, true);
    if (std::strcmp(Name(element), "graphic") == 0) {
        String path;
        check.ReadString("file", path, true);
        if (!check.CheckForErrors())
            mGraphics[Lower(id)] = path;
        else
            LogError("%s: graphic '%s' not loaded", file.c_str(), id.c_str());
        return;
    }
    ColorRGBA color;
    check.ReadFloat("r", color.r, true, 0, 1);
    check.ReadFloat("g", color.g, true, 0, 1);
    check.ReadFloat("b", color.b, true, 0, 1);
    // Alpha is optional. When it is absent, the colour keeps the alpha it was constructed with.
    check.ReadFloat("a", color.a, false, 0, 1);
    if (!check.CheckForErrors())
        mColors[id.Std()] = color;
    else
        LogError("%s: color '%s' not loaded", file.c_str(), id.c_str());
}

// Reads name.xml and merges only its graphics and colours; any other tag is logged. A later
// LoadXml keeps these graphics but loses these colours, because it clears mColors and never clears
// mGraphics.
void GuiSystem::AddGuiElements(const String& name)
{
    const String file = name + ".xml";
    std::unique_ptr<TiXmlDocument> document(KroSystem::LoadXmlDocument(file, nullptr));
    if (!document || !document->RootElement()) {
        LogError("GuiSystem: could not add the GUI elements of %s", file.c_str());
        return;
    }
    for (TiXmlElement* child = document->RootElement()->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (std::strcmp(Name(child), "graphic") == 0 || std::strcmp(Name(child), "color") == 0)
            ReadGraphics(child, file);
        else
            LogError("%s: unknown element kind <%s>", file.c_str(), Name(child));
    }
}

// Returns a new dialog, or null. A root that builds to something that is not a dialog is deleted
// and rejected; this can happen, for example, when a factory returns a plain element. The name is
// stored exactly as the caller gave it.
GuiDialog* GuiSystem::BuildDialog(TiXmlElement* xml, const String& name, bool hud)
{
    GuiElement* built = Build(xml, nullptr, 1.0f, String(hud ? "hud '" : "dialog '") + name + "'");
    if (!built)
        return nullptr;
    if (!built->IsDerived(GuiDialog::TYPE)) {
        LogError("gui.xml: '%s' is no dialog", name.c_str());
        delete built;
        return nullptr;
    }
    GuiDialog* dialog = static_cast<GuiDialog*>(built);
    dialog->SetName(name);
    return dialog;
}

GuiElement* GuiSystem::Build(TiXmlElement* xml, GuiDialog* dialog, float scale, const String& context)
{
    const char* kindName = Name(xml);
    // Registered factories are tried before the built-in kinds. Registering "button", for example,
    // replaces the built-in button everywhere. A factory that returns null is logged, and the
    // element is skipped.
    auto factory = mFactories.find(kindName);
    GuiElement* element = nullptr;
    if (factory != mFactories.end()) {
        element = factory->second(this, xml);
        if (!element) {
            LogError("gui.xml: %s: element <%s> not loaded", context.c_str(), kindName);
            return nullptr;
        }
    } else {
        // <dialog> and <hud> count as dialogs only at the root of a build. Nested inside a dialog
        // they fall through to KindOf, give Unknown, and are rejected.
        const bool isDialog = !dialog && (std::strcmp(kindName, "dialog") == 0 || std::strcmp(kindName, "hud") == 0);
        const Kind kind = KindOf(kindName);
        if (!isDialog && kind == Kind::Unknown) {
            LogError("gui.xml: %s: unknown element kind <%s>", context.c_str(), kindName);
            return nullptr;
        }
        AttributeChecker check(xml);
        String id, text, color, graphic, group, camera, confirm, cancel;
        // These values apply when an attribute is absent: font size 0.025, slide duration 10
        // seconds, slider range 0 to 1, and no maximum beyond the input's default length.
        float x = 0, y = 0, width = 0, height = 0, fontSize = 0.025f, value = 0, duration = 10;
        float minimum = 0, maximum = 1;
        bool badRange = false;
        int invisible = 0, ghosted = 0, selected = 0, align = 0, hold = 0, checked = 0, filter = 0, masked = 0;
        int maxLength = GuiInput::kDefaultMaxLength;
        std::wstring suffix, href;
        // Only dialogs require an id. An element without an id skips the per-id overrides in
        // ResolveLabel and takes its label from its text attribute.
        check.ReadString("id", id, isDialog);
        check.ReadFloat("x", x, false);
        check.ReadFloat("y", y, false);
        check.ReadFloat("width", width, false, 0);
        check.ReadFloat("height", height, false, 0);
        check.ReadString("color", color, false);
        check.ReadInt("invisible", invisible, false, 0, 1);
        check.ReadInt("ghosted", ghosted, false, 0, 1);
        // Every button kind is also textual. The static casts below require each textual kind to
        // derive from GuiText and each button kind to derive from GuiButton.
        const bool textual = kind == Kind::Text || kind == Kind::Number || kind == Kind::Button || kind == Kind::Slider ||
                             kind == Kind::Input || kind == Kind::Radio || kind == Kind::CheckBox || kind == Kind::Link;
        const bool button = kind == Kind::Button || kind == Kind::Slider || kind == Kind::Radio ||
                            kind == Kind::CheckBox || kind == Kind::Link;
        if (textual) {
            check.ReadString("text", text, false);
            check.ReadFloat("fontsize", fontSize, false, 0.001f, 1.0f);
            check.ReadEnum("align", align, false, {"left", "center", "right"});
        }
        if (button) {
            check.ReadString("image", graphic, false);
            check.ReadInt("hold", hold, false, 0, 1);
            check.ReadInt("selected", selected, false, 0, 1);
        }
        if (isDialog) {
            check.ReadFloat("duration", duration, false, 0.001f);
            check.ReadString("confirm", confirm, false);
            check.ReadString("cancel", cancel, false);
        }
        switch (kind) {
        case Kind::Number: check.ReadWide("suffix", suffix, false); break;
        case Kind::Image: check.ReadString("image", graphic, false); break;
        case Kind::Slider:
            check.ReadFloat("min", minimum, false);
            check.ReadFloat("max", maximum, false);
            // The value is read with min and max as its bounds. When it is absent it stays 0, and
            // std::max lifts it to the minimum, so a slider with min 2 and max 5 starts at 2.
            if (minimum < maximum) {
                check.ReadFloat("value", value, false, minimum, maximum);
                value = std::max(value, minimum);
            } else {
                LogError("gui.xml: %s: slider '%s': min %g is not below max %g", context.c_str(), id.c_str(),
                         double(minimum), double(maximum));
                check.IgnoreAttribute("value");
                badRange = true;
            }
            break;
        case Kind::CheckBox: check.ReadInt("checked", checked, false, 0, 1); break;
        case Kind::Radio: check.ReadString("group", group, false); break;
        case Kind::Link: check.ReadWide("href", href, true); break;
        case Kind::Model: check.ReadString("camera", camera, false); break;
        case Kind::Input:
            check.ReadInt("filter", filter, false, 0, 255);
            check.ReadInt("masked", masked, false, 0, 1);
            check.ReadInt("maxlength", maxLength, false, 1, 4096);
            break;
        default: break;
        }
        if (check.CheckForErrors() || badRange) {
            LogError("gui.xml: %s: element <%s> '%s' not loaded", context.c_str(), kindName, id.c_str());
            return nullptr;
        }
        // Position, size and font size scale together. Load passes the scale, so a template can be
        // built at another size: scale 0.5 turns width 0.4 into 0.2 and font size 0.025 into
        // 0.0125.
        x *= scale, y *= scale, width *= scale, height *= scale, fontSize *= scale;
        if (isDialog) {
            GuiDialog* made = std::strcmp(kindName, "hud") == 0 ? new GuiHUD(this, id, x, y, width, height)
                                                                 : new GuiDialog(this, id, x, y, width, height);
            made->SetAnimationLength(duration);
            made->SetKeyButtons(confirm, cancel);
            element = made;
        } else {
            switch (kind) {
            case Kind::Container: element = new GuiContainer(this, id, x, y, width, height); break;
            case Kind::Text: element = new GuiText(this, id, x, y, width, height); break;
            case Kind::Number: element = new GuiNumber(this, id, x, y, width, height); break;
            case Kind::Image: element = new GuiImage(this, id, x, y, width, height); break;
            case Kind::Button: element = new GuiButton(this, id, x, y, width, height); break;
            case Kind::Slider: element = new GuiSlider(this, id, x, y, width, height); break;
            case Kind::Input: element = new GuiInput(this, id, x, y, width, height); break;
            case Kind::Radio: element = new GuiRadio(this, id, x, y, width, height); break;
            case Kind::CheckBox: element = new GuiCheckBox(this, id, x, y, width, height); break;
            case Kind::Link: element = new GuiAHref(this, id, x, y, width, height); break;
            case Kind::Model: element = new GuiModel(this, id, x, y, width, height); break;
            default: return nullptr;
            }
        }
        element->SetInvisible(invisible != 0);
        element->SetGhosted(ghosted != 0);
        // A named colour goes through GetColor, so a name that is neither in the description nor
        // built in gives white.
        if (!color.IsEmpty())
            element->SetColor(GetColor(color));
        else if (kind == Kind::Image)
            element->SetColor(ColorRGBA::White());
        if (textual) {
            GuiText* textElement = static_cast<GuiText*>(element);
            textElement->SetFontSize(fontSize);
            textElement->SetAlign(align);
            // The label comes from the dialog being built, so that a dialog of the application
            // can answer it (a list item labelled while it is made).
            GuiDialog* labeller = dialog ? dialog : (mBuilding.empty() ? nullptr : mBuilding.back());
            // A dialog labeller receives the description's text as the fallback to its own answer.
            // With no dialog at all, the label comes straight from ResolveLabel.
            textElement->SetText(labeller ? labeller->GetText(id, text) : ResolveLabel(id, text));
        }
        if (button) {
            GuiButton* buttonElement = static_cast<GuiButton*>(element);
            buttonElement->SetImage(graphic);
            buttonElement->SetHold(hold != 0);
        }
        switch (kind) {
        case Kind::Image: static_cast<GuiImage*>(element)->SetImage(graphic); break;
        case Kind::Slider:
            static_cast<GuiSlider*>(element)->SetRange(minimum, maximum);
            static_cast<GuiSlider*>(element)->SetValue(value);
            break;
        case Kind::CheckBox: static_cast<GuiCheckBox*>(element)->SetChecked(checked != 0); break;
        case Kind::Radio: static_cast<GuiRadio*>(element)->SetGroup(group); break;
        case Kind::Link: static_cast<GuiAHref*>(element)->SetHref(href); break;
        case Kind::Model: static_cast<GuiModel*>(element)->SetCameraName(camera); break;
        case Kind::Input: {
            GuiInput* input = static_cast<GuiInput*>(element);
            input->SetFilter(filter);
            input->SetMasked(masked != 0);
            input->SetMaxLength(maxLength);
            break;
        }
        default: break;
        }
        // The base SetSelected is called directly, so no override of a subclass runs while the
        // tree is still half built.
        if (selected)
            element->GuiElement::SetSelected(true);
    }
    // Children under an element that is not a container are logged and never built, but the
    // element itself is still returned.
    if (!element->IsDerived(GuiContainer::TYPE)) {
        if (xml->FirstChildElement())
            LogError("gui.xml: %s: element <%s> '%s' holds elements but is no container", context.c_str(), kindName,
                     element->GetID().c_str());
        return element;
    }
    GuiContainer* container = static_cast<GuiContainer*>(element);
    GuiDialog* childDialog = element->IsDerived(GuiDialog::TYPE) ? static_cast<GuiDialog*>(element) : dialog;
    // Only a dialog pushes itself. Its children receive it as their labelling dialog. While they
    // build, it also sits on mBuilding, so elements that a factory loads through Load during the
    // build are labelled by it too.
    if (childDialog == element) {
        childDialog->SetBuilding(true);
        mBuilding.push_back(childDialog);
    }
    const String childContext = dialog ? context : String(context);
    for (TiXmlElement* child = xml->FirstChildElement(); child; child = child->NextSiblingElement())
        if (GuiElement* built = Build(child, childDialog, scale, childContext))
            container->AddChild(built);
    if (childDialog == element) {
        mBuilding.pop_back();
        childDialog->SetBuilding(false);
    }
    return element;
}

// Runs Created once for each element, a parent before its children. Each dialog is pushed on
// mBuilding for the whole of its subtree, so anything that Created loads picks that dialog as its
// labeller.
void GuiSystem::CreateTree(GuiElement* element)
{
    GuiDialog* dialog = element->IsDerived(GuiDialog::TYPE) ? static_cast<GuiDialog*>(element) : nullptr;
    if (dialog) {
        dialog->SetBuilding(true);
        mBuilding.push_back(dialog);
    }
    // The flag is set before the call, so Created never runs twice. This covers a child that Load
    // has already created and that Created then adds to this container.
    if (!element->IsCreated()) {
        element->MarkCreated();
        element->Created();
    }
    // The child count is read again on every pass, so children that Created adds to this container
    // are visited as well.
    if (element->IsDerived(GuiContainer::TYPE)) {
        GuiContainer* container = static_cast<GuiContainer*>(element);
        // Created may add children; those built by Load are created already.
        for (int i = 0; i < container->GetChildCount(); ++i)
            CreateTree(container->GetChild(i));
    }
    if (dialog) {
        mBuilding.pop_back();
        dialog->SetBuilding(false);
    }
}

GuiElement* GuiSystem::Load(TiXmlElement* element)
{
    if (!element)
        return nullptr;
    // Builds the given XML as a free element, labelled by the dialog on top of mBuilding if there
    // is one, and runs Created on it. The element is not attached to anything.
    GuiElement* built = Build(element, mBuilding.empty() ? nullptr : mBuilding.back(), 1.0f, "template");
    if (built)
        CreateTree(built);
    return built;
}

GuiElement* GuiSystem::Load(const String& name, const String& kind, float scale)
{
    TiXmlElement* xml = FindXML(name, kind);
    if (!xml)
        return nullptr;
    // A scale of zero or less falls back to 1. The name also serves as the context in logged
    // errors.
    GuiElement* built = Build(xml, mBuilding.empty() ? nullptr : mBuilding.back(), scale > 0 ? scale : 1.0f, name);
    if (built)
        CreateTree(built);
    return built;
}

// An empty kind or "template" searches the templates and returns the template's single child.
// "hud" searches the HUDs. Any other kind searches the dialogs and returns the definition itself.
TiXmlElement* GuiSystem::FindXML(const String& name, const String& kind)
{
    const auto& table = (kind.IsEmpty() || kind == "template") ? mTemplates : kind == "hud" ? mHUDDefs : mDialogDefs;
    auto found = table.find(Lower(name));
    if (found == table.end())
        return nullptr;
    return (kind.IsEmpty() || kind == "template") ? found->second->FirstChildElement() : found->second;
}

// A per-id override in mTexts wins. A string override returns its text unchanged. A translation
// override looks up its key and falls back to the key itself. Without an override, the
// description's text is used as a key and shown literally if the table lacks it: an id "title"
// with text "MENU_TITLE" missing from the table shows "MENU_TITLE".
std::wstring GuiSystem::ResolveLabel(const String& id, const String& text)
{
    std::wstring label;
    auto entry = id.IsEmpty() ? mTexts.end() : mTexts.find(Lower(id));
    if (entry != mTexts.end()) {
        if (!entry->second.translation)
            return entry->second.text;
        if (GetText(label, entry->second.key))
            return label;
        return EngineText::Utf8ToWide(entry->second.key);
    }
    if (text.IsEmpty())
        return std::wstring();
    if (GetText(label, text))
        return label;
    return EngineText::Utf8ToWide(text);
}

// Pushes the current override to every open text element whose id matches, regardless of case.
// Dialogs that are fading out in mClosing are not updated.
void GuiSystem::ApplyEntry(const String& id)
{
    const std::wstring label = ResolveLabel(id, "");
    for (auto* list : {&mDialogs, &mHUDs})
        for (const std::unique_ptr<GuiDialog>& dialog : *list)
            dialog->ForEach([&](GuiElement* element) {
                if (element->HasID(id) && element->IsDerived(GuiText::TYPE))
                    static_cast<GuiText*>(element)->SetText(label);
            });
}

bool GuiSystem::SetTranslation(const String& element, const String& key)
{
    if (element.IsEmpty())
        return false;
    mTexts[Lower(element)] = TextEntry{true, key, std::wstring()};
    ApplyEntry(element);
    return true;
}

// Removes an entry only if it is a translation, so a string override survives this call;
// ClearString does the reverse. Open elements keep the text they already show, because nothing is
// applied again.
bool GuiSystem::ClearTranslation(const String& element)
{
    auto entry = mTexts.find(Lower(element));
    if (entry == mTexts.end() || !entry->second.translation)
        return false;
    mTexts.erase(entry);
    return true;
}

bool GuiSystem::SetString(const String& element, const std::wstring& text)
{
    if (element.IsEmpty())
        return false;
    mTexts[Lower(element)] = TextEntry{false, String(), text};
    ApplyEntry(element);
    return true;
}

bool GuiSystem::ClearString(const String& element)
{
    auto entry = mTexts.find(Lower(element));
    if (entry == mTexts.end() || entry->second.translation)
        return false;
    mTexts.erase(entry);
    return true;
}

// Reads the description, not the open dialogs. It searches the dialog definition of that name,
// then the HUD definition, for the first element in document order whose id matches regardless of
// case, and resolves its text attribute through the string table. The id of the root is never
// matched.
std::wstring GuiSystem::GetText(const String& element, const String& dialog)
{
    TiXmlElement* xml = FindXML(dialog, "dialog");
    if (!xml)
        xml = FindXML(dialog, "hud");
    if (!xml)
        return std::wstring();
    // Depth first through the description for the element's own "text".
    std::vector<TiXmlElement*> pending{xml};
    while (!pending.empty()) {
        TiXmlElement* current = pending.back();
        pending.pop_back();
        std::vector<TiXmlElement*> children;
        for (TiXmlElement* child = current->FirstChildElement(); child; child = child->NextSiblingElement())
            children.push_back(child);
        // Children are pushed in reverse, so the first child pops next and the search runs in
        // document order (preorder).
        pending.insert(pending.end(), children.rbegin(), children.rend());
        const char* id = current->Attribute("id");
        if (current != xml && id && String(id).ToLower() == element.ToLower()) {
            const char* text = current->Attribute("text");
            std::wstring label;
            if (text && GetText(label, text))
                return label;
            return text ? EngineText::Utf8ToWide(text) : std::wstring();
        }
    }
    return std::wstring();
}

// False when no string table is available or the table has no entry for the key.
bool GuiSystem::GetText(std::wstring& text, const String& key)
{
    const StringTable* table = GetStringTable();
    return table && table->GetText(key, text);
}

const StringTable* GuiSystem::GetStringTable() const
{
    // A string table set on this system wins over the engine-wide one. Without either, every
    // lookup fails and texts are shown as written.
    if (mpStringTable)
        return mpStringTable;
    return KroSystem::mpSystem ? KroSystem::mpSystem->mpStringTable : nullptr;
}

KroApplication* GuiSystem::GetApplication() const
{
    // An application set on this system wins over the engine-wide one. Without either, actions and
    // placeholders go nowhere.
    if (mpApplication)
        return mpApplication;
    return KroSystem::mpSystem ? KroSystem::mpSystem->mpApplication : nullptr;
}

bool GuiSystem::Bind(GlRenderer& renderer)
{
    return BindPainter(renderer, nullptr);
}

bool GuiSystem::Bind(SceneRenderer& renderer)
{
    return BindPainter(renderer.GetRenderer(), &renderer);
}

bool GuiSystem::BindPainter(GlRenderer& renderer, SceneRenderer* scenes)
{
    // A renderer reporting a zero or negative size leaves the previous screen size in place, as
    // SetScreenSize ignores it.
    SetScreenSize(renderer.GetWidth(), renderer.GetHeight());
    if (!mFont) {
        std::string bytes;
        // The font is read only once. Binding again, for example to a new renderer, keeps the font
        // and replaces only the painter. The last argument, 64 << 20 = 67,108,864 bytes, bounds
        // the read.
        if (!KroSystem::GetFileIO().ReadFile(kFontFile, bytes, size_t(64) << 20)) {
            LogError("GuiSystem: could not read the font %s", kFontFile);
            return false;
        }
        mFont = GuiFont::Open(std::vector<unsigned char>(bytes.begin(), bytes.end()));
        if (!mFont)
            return false;
    }
    mPainter = std::make_unique<GlGuiPainter>(renderer, *mFont, *this, scenes);
    // Lines break at the font's widths from now on.
    for (auto* list : {&mDialogs, &mHUDs})
        for (const std::unique_ptr<GuiDialog>& dialog : *list)
            dialog->ForEach([](GuiElement* element) {
                if (element->IsDerived(GuiText::TYPE))
                    static_cast<GuiText*>(element)->InvalidateLines();
            });
    return true;
}

Du3::Pointer<Du3::Node> GuiSystem::GetElementSceneObject(const String& name)
{
    const String file = GetGraphicFile(name);
    if (file.IsEmpty())
        return nullptr;
    // The quad is 1 wide and 1/aspect tall, the GUI screen's height as Update also reckons it.
    // With aspect 4/3 the bottom edge lies at 0.75.
    const float bottom = 1.0f / GetAspect();
    Du3::Vector3Array* corners = new Du3::Vector3Array;
    // Corners run clockwise from (0,0), and the triangles 0-1-2 and 0-2-3 cover them. The UVs
    // follow the corners one for one, so the whole texture spans the quad.
    corners->GetData() = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, bottom, 0), Vector3(0, bottom, 0)};
    Du3::IntArray* triangles = new Du3::IntArray;
    triangles->GetData() = {0, 1, 2, 0, 2, 3};
    Du3::Vector2Array* uv = new Du3::Vector2Array;
    uv->GetData() = {Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1)};
    Du3::Effect* effect = new Du3::Effect;
    effect->SetTexture(0, new Du3::Texture(new Du3::FileImageDefinition(file)));
    effect->SetUV(0, uv);
    Du3::TriMesh* quad = new Du3::TriMesh(corners, triangles);
    quad->SetName(name + "_shape");
    quad->SetEffect(effect);
    Du3::Pointer<Du3::Node> node = new Du3::Node;
    node->SetName(name);
    node->AttachChild(quad);
    return node;
}

GuiFont* GuiSystem::GetFont()
{
    return mFont.get();
}

GuiDialog* GuiSystem::OpenHUD(const String& name, int mode, int horizontal, int vertical, float margin)
{
    auto found = mHUDDefs.find(Lower(name));
    if (found == mHUDDefs.end()) {
        LogError("GuiSystem: could not open hud %s", name.c_str());
        return nullptr;
    }
    // Every call builds a new instance, so opening the same HUD twice shows two copies. HUDs are
    // never modal and get no focus.
    GuiDialog* hud = BuildDialog(found->second, name, true);
    if (!hud)
        return nullptr;
    mHUDs.emplace_back(hud);
    CreateTree(hud);
    // Placement runs after CreateTree, so it sees any children that Created has added.
    // BroadcastLayoutComplete follows the placement, once the final position is set.
    hud->SetPosition(horizontal, vertical, margin);
    hud->BroadcastLayoutComplete();
    // Mode 4 fades the HUD in over kFadeSeconds. Any other mode shows it at full opacity at once.
    mOpened[hud] = Opened{mTime, mode == 4 ? kFadeSeconds : 0.0};
    return hud;
}

GuiDialog* GuiSystem::OpenDialog(const String& name, bool modal)
{
    return OpenDialog(name, modal, String(), 0);
}

GuiDialog* GuiSystem::OpenDialog(const String& name)
{
    return OpenDialog(name, false);
}

GuiDialog* GuiSystem::OpenDialog(const String& name, bool modal, const String& focus, int mode)
{
    auto found = mDialogDefs.find(Lower(name));
    if (found == mDialogDefs.end()) {
        LogError("GuiSystem: could not open dialog %s", name.c_str());
        return nullptr;
    }
    // Every call builds a new copy, so opening the same name twice stacks two dialogs, and the
    // later one is drawn over the earlier.
    GuiDialog* dialog = BuildDialog(found->second, name, false);
    if (!dialog)
        return nullptr;
    dialog->SetModal(modal);
    mDialogs.emplace_back(dialog);
    CreateTree(dialog);
    dialog->BroadcastLayoutComplete();
    mOpened[dialog] = Opened{mTime, mode == 4 ? kFadeSeconds : 0.0};
    // Mode 3 starts the slide animation at the current time. It lasts the dialog's duration
    // attribute, 10 seconds by default, and Update moves the dialog while it runs.
    if (mode == 3)
        dialog->StartAnimation(mTime, dialog->GetAnimationLength());
    // Keys reach a dialog from its opening: its first element takes them until told otherwise.
    if (focus.IsEmpty() || !dialog->SetFokus(focus))
        dialog->FocusFirst();
    return dialog;
}

bool GuiSystem::CloseDialog()
{
    return CloseDialog(nullptr, 0);
}

bool GuiSystem::CloseDialog(GuiElement* dialog)
{
    return CloseDialog(dialog, 0);
}

bool GuiSystem::CloseDialog(GuiElement* dialog, int fade)
{
    // Without a dialog, the last entry of mDialogs closes; HUDs are never closed this way. The
    // element given may also be any element inside an open dialog or HUD, which closes the whole
    // of it. A fade value of 5 fades it out over kFadeSeconds.
    if (!dialog) {
        if (mDialogs.empty())
            return false;
        dialog = mDialogs.back().get();
    }
    return Remove(mDialogs, dialog, fade) || Remove(mHUDs, dialog, fade);
}

bool GuiSystem::Remove(std::vector<std::unique_ptr<GuiDialog>>& list, GuiElement* element, int fade)
{
    for (auto it = list.begin(); it != list.end(); ++it) {
        GuiDialog* open = it->get();
        bool holds = open == element;
        // Compared by address first: a stale handle is never dereferenced.
        if (!holds)
            open->ForEach([&](GuiElement* child) { holds = holds || child == element; });
        if (!holds)
            continue;
        // Hover and held pointers into the closing tree are dropped first, so later pointer events
        // never reach an element of a closed dialog.
        ForgetPointer(open);
        mOpened.erase(open);
        // The dialog stays alive in mClosing until Update finds its fade over. With length 0 it is
        // freed on the next Update and is never drawn in the meantime.
        mClosing.push_back(Closing{std::move(*it), mTime, fade == 5 ? kFadeSeconds : 0.0});
        list.erase(it);
        return true;
    }
    return false;
}

void GuiSystem::ForgetPointer(GuiElement* under)
{
    // True when the element is the closed dialog or lies anywhere beneath it, found by climbing
    // the element's parents.
    auto inside = [&](GuiElement* element) {
        for (GuiElement* e = element; e; e = e->GetParent())
            if (e == under)
                return true;
        return false;
    };
    if (mpHover && inside(mpHover))
        mpHover = nullptr;
    if (mpHeld && inside(mpHeld))
        mpHeld = nullptr;
}

void GuiSystem::CloseAll()
{
    // Everything closes at once with no fade. The entries get length 0, so Draw skips them and the
    // next Update frees them.
    mpHover = nullptr;
    mpHeld = nullptr;
    for (auto* list : {&mDialogs, &mHUDs}) {
        for (std::unique_ptr<GuiDialog>& dialog : *list)
            mClosing.push_back(Closing{std::move(dialog), mTime, 0.0});
        list->clear();
    }
    mOpened.clear();
}

// Compares addresses only, so a dialog fading out in mClosing counts as not open.
bool GuiSystem::IsOpen(const GuiElement* dialog) const
{
    for (auto* list : {&mDialogs, &mHUDs})
        for (const std::unique_ptr<GuiDialog>& open : *list)
            if (open.get() == dialog)
                return true;
    return false;
}

GuiDialog* GuiSystem::GetDialog(int index) const
{
    return (index >= 0 && index < GetDialogCount()) ? mDialogs[size_t(index)].get() : nullptr;
}

GuiDialog* GuiSystem::GetHUD(int index) const
{
    return (index >= 0 && index < GetHUDCount()) ? mHUDs[size_t(index)].get() : nullptr;
}

// Open dialogs ramp from 0 to 1 over their fade length; closing ones ramp from 1 to 0. With a fade
// of 2 seconds started at time 10, time 11 gives 0.5. A dialog that is neither open nor closing
// gives 0.
float GuiSystem::GetOpacity(const GuiDialog* dialog) const
{
    auto opened = mOpened.find(dialog);
    if (opened != mOpened.end()) {
        if (opened->second.fadeLength <= 0)
            return 1.0f;
        return static_cast<float>(std::clamp((mTime - opened->second.fadeStart) / opened->second.fadeLength, 0.0, 1.0));
    }
    for (const Closing& closing : mClosing)
        if (closing.dialog.get() == dialog)
            return closing.length <= 0
                       ? 0.0f
                       : static_cast<float>(std::clamp(1.0 - (mTime - closing.start) / closing.length, 0.0, 1.0));
    return 0.0f;
}

void GuiSystem::Update(double time)
{
    mTime = time;
    // Finished closings are freed first. An entry with length 0 is freed by the first Update at or
    // after its start.
    std::erase_if(mClosing, [&](const Closing& closing) { return time >= closing.start + closing.length; });
    const float screenHeight = 1.0f / GetAspect();
    for (auto* list : {&mDialogs, &mHUDs}) {
        // Updates may open or close dialogs; walk a copy of the list.
        std::vector<GuiDialog*> open;
        for (const std::unique_ptr<GuiDialog>& dialog : *list)
            open.push_back(dialog.get());
        for (GuiDialog* dialog : open) {
            // A dialog closed by an earlier dialog's update in this pass is skipped. A dialog
            // opened during the pass waits for the next Update.
            if (!IsOpen(dialog))
                continue;
            if (dialog->IsAnimating()) {
                // The animation moves the dialog up from below the screen until it has left the top.
                const double progress =
                    std::clamp((time - dialog->GetAnimationStart()) / dialog->GetAnimationLength(), 0.0, 1.0);
                // With screen height 0.75 and dialog height 0.25 the travel is 1.0. At progress 0
                // the top sits at 0.75, just below the screen; at 0.5 it sits at 0.25; at 1 it
                // sits at -0.25, just above the screen.
                const float travel = screenHeight + dialog->GetHeight();
                // The qualified call reaches the base setter that takes x and y, which the
                // three-argument SetPosition of GuiDialog hides.
                dialog->GuiElement::SetPosition(dialog->GetX(), screenHeight - travel * static_cast<float>(progress));
            }
            dialog->Update(time);
        }
    }
}

void GuiSystem::Draw()
{
    // Nothing is drawn before Bind has made a painter. HUDs come first, then dialogs fading out,
    // then open dialogs in order, so later dialogs cover earlier ones and everything covers the
    // HUDs.
    if (!mPainter)
        return;
    for (const std::unique_ptr<GuiDialog>& hud : mHUDs)
        hud->Draw(*mPainter, GetOpacity(hud.get()));
    for (const Closing& closing : mClosing)
        if (closing.length > 0)
            closing.dialog->Draw(*mPainter, GetOpacity(closing.dialog.get()));
    for (const std::unique_ptr<GuiDialog>& dialog : mDialogs)
        dialog->Draw(*mPainter, GetOpacity(dialog.get()));
}

void GuiSystem::SetScreenSize(int width, int height)
{
    // Zero or negative sizes are ignored. HandlePointer divides by the width, so it must never
    // become 0.
    if (width > 0 && height > 0) {
        mScreenWidth = width;
        mScreenHeight = height;
    }
}

void GuiSystem::NotifyElementAction(GuiElement* element)
{
    if (KroApplication* application = GetApplication())
        application->NotifyElementAction(element);
}

std::wstring GuiSystem::ExpandPlaceholders(const std::wstring& text)
{
    std::wstring expanded = text;
    KroApplication* application = GetApplication();
    // The application expands only texts that contain '['. Without an application, or without a
    // bracket, the text comes back unchanged.
    if (application && text.find(L'[') != std::wstring::npos)
        application->ExpandPlaceholders(expanded);
    return expanded;
}

// Always splits at '\n' and '<br/>', and at the last blank when a line grows wider than width.
// Without a painter, or with width 0, only the forced breaks apply. Each forced break and the end
// of the text close a line, so empty text gives one empty line, and "a\n" gives "a" and "".
std::vector<std::wstring> GuiSystem::BreakLines(const std::wstring& text, float width, float fontSize)
{
    std::vector<std::wstring> lines;
    std::wstring line;
    auto finish = [&] {
        lines.push_back(line);
        line.clear();
    };
    auto endsParagraph = [&](size_t i) {
        return i >= text.size() || text[i] == L'\n' || text.compare(i, 5, L"<br/>") == 0;
    };
    const bool measured = mPainter && width > 0;
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 5, L"<br/>") == 0) {
            finish();
            i += 5;
        } else if (text[i] == L'\n') {
            finish();
            ++i;
        } else {
            const wchar_t c = text[i++];
            line += c;
            // A line only outgrows the element at a blank or at the end of a word, so it is
            // measured there alone: measuring after every letter made a long word cost the square
            // of its length.
            const bool wordEnds = c == L' ' || endsParagraph(i) || text[i] == L' ';
            if (!measured || !wordEnds)
                continue;
            mMeasuredCharacters += line.size();
            // Break at the last blank once the line grows wider than the element.
            if (mPainter->MeasureText(line, fontSize) > width) {
                // A line with no blank, or whose only blank comes first, stays too wide, so a
                // single long word is never split. The blank at the break is dropped. For example,
                // "one two" measured too wide at the end of "two" gives the line "one" and carries
                // on with "two".
                const size_t blank = line.find_last_of(L' ');
                if (blank != std::wstring::npos && blank > 0) {
                    std::wstring rest = line.substr(blank + 1);
                    line.erase(blank);
                    finish();
                    line = rest;
                }
            }
        }
    }
    finish();
    return lines;
}

ColorRGBA GuiSystem::GetColor(const String& name)
{
    // Description colours, matched exactly, win over the built-in names. An unknown name gives
    // white.
    auto found = mColors.find(name.Std());
    if (found != mColors.end())
        return found->second;
    for (const auto& [builtIn, color] : kBuiltInColors)
        if (name == builtIn)
            return color;
    return ColorRGBA::White();
}

bool GuiSystem::GetMinMax(Du3::Spatial* scene, Vector3& min, Vector3& max)
{
    if (!scene)
        return false;
    // UpdateGS refreshes the world transforms before the vertices are transformed. The result is
    // the axis-aligned box around every vertex in world space.
    scene->UpdateGS();
    bool found = false;
    Vector3 low, high;
    std::vector<Du3::Spatial*> pending{scene};
    while (!pending.empty()) {
        Du3::Spatial* spatial = pending.back();
        pending.pop_back();
        if (Du3::Node* node = Du3::DynamicCast<Du3::Node>(spatial)) {
            for (int i = 0; i < node->GetQuantity(); ++i)
                if (Du3::Spatial* child = node->GetChild(i))
                    pending.push_back(child);
        } else if (Du3::Geometry* geometry = Du3::DynamicCast<Du3::Geometry>(spatial)) {
            if (!geometry->GetVertices())
                continue;
            for (const Vector3& vertex : geometry->GetVertices()->GetData()) {
                const Vector3 world = geometry->GetWorld().ApplyForward(vertex);
                // The first vertex sets both corners, so the box never includes the origin by
                // accident. When no geometry has vertices, min and max are left untouched and
                // false is returned.
                if (!found) {
                    low = high = world;
                    found = true;
                }
                low = Vector3(std::min(low.x, world.x), std::min(low.y, world.y), std::min(low.z, world.z));
                high = Vector3(std::max(high.x, world.x), std::max(high.y, world.y), std::max(high.z, world.z));
            }
        }
    }
    if (found) {
        min = low;
        max = high;
    }
    return found;
}

void GuiSystem::RegisterElementFactory(const String& kind, GuiElementFactory factory)
{
    // An empty kind or a null factory is ignored. A second registration for a kind replaces the
    // first. Only builds and LoadXml calls made later see it.
    if (factory && !kind.IsEmpty())
        mFactories[kind.Std()] = factory;
}

String GuiSystem::GetGraphicFile(const String& name) const
{
    auto found = mGraphics.find(Lower(name));
    return found == mGraphics.end() ? String() : found->second;
}

int GuiSystem::ScanCodeToRawKey(int binding)
{
    // Bindings 0 to 255 are keyboard scan codes. Any other binding has no raw key and gives -1.
    return (binding >= 0 && binding < 256) ? Key::FromScanCode(binding) : -1;
}

wchar_t GuiSystem::ScanCodeToUnicode(int binding)
{
    // 0 means no key. Lower-case letters are tried first, so a letter key answers with its
    // lower-case letter, whatever other character shares its code.
    if (binding <= 0 || binding >= 256)
        return 0;
    // The printable ASCII character whose key this is, lower case first.
    for (int c = 'a'; c <= 'z'; ++c)
        if (Key::CharToScanCode(c) == binding)
            return static_cast<wchar_t>(c);
    for (int c = ' '; c < 0x7F; ++c)
        if (Key::CharToScanCode(c) == binding)
            return static_cast<wchar_t>(c);
    return 0;
}

std::wstring GuiSystem::ScanCodeToString(int binding)
{
    if (binding < 0)
        return L"?";
    // A binding is device * 256 + code. Device 0 is the keyboard, 1 the mouse, and 2 and above are
    // pads counted from 1, with buttons counted from 1. For example, 513 is device 2, code 1, and
    // is shown as "Pad 1 Button 2".
    const int device = binding / 256, code = binding % 256;
    if (device == 0) {
        std::wstring name = Key::ScanCodeName(code);
        return name.empty() ? L"?" : name;
    }
    if (device == 1)
        return L"Mouse " + std::to_wstring(code + 1);
    return L"Pad " + std::to_wstring(device - 1) + L" Button " + std::to_wstring(code + 1);
}

void GuiSystem::SetFocus(GuiDialog* dialog, GuiElement* element)
{
    if (!dialog)
        return;
    // Sets the flag on the given element and clears it on every other element that ForEach visits,
    // so at most one of them holds the focus. A null element clears them all.
    dialog->ForEach([&](GuiElement* child) { child->SetFocusFlag(child == element); });
}

GuiDialog* GuiSystem::InputDialog(float x, float y)
{
    // The top dialog under the pointer; nothing below a modal dialog.
    for (auto it = mDialogs.rbegin(); it != mDialogs.rend(); ++it) {
        GuiDialog* dialog = it->get();
        if (!dialog->IsInvisible() && dialog->GetScreenRect().Contains(x, y))
            return dialog;
        // A modal dialog stops the search even when the pointer lies outside it, so the dialogs
        // beneath get no pointer input. An invisible dialog that is not modal is passed over.
        if (dialog->IsModal())
            return nullptr;
    }
    return nullptr;
}

bool GuiSystem::HandleEvent(const Event& event)
{
    if (event.IsDerived(GuiInputEvent::TYPE))
        return HandleInput(static_cast<const GuiInputEvent&>(event).GetInput());
    if (!event.IsDerived(KeyEvent::TYPE))
        return false;
    const KeyEvent& key = static_cast<const KeyEvent&>(event);
    // The engine's key event has no modifiers; the GUI follows the Shift keys itself.
    if (key.GetDevice() == 0 && (key.GetKeyCode() == Key::LeftShift || key.GetKeyCode() == Key::RightShift))
        mShiftDown[key.GetKeyCode() == Key::RightShift ? 1 : 0] = key.IsDown();
    // During a run the keys are the skier's (the racing switch is cleared).
    if (KroSystem::mpSystem && !KroSystem::mpSystem->GetRacingSwitch())
        return false;
    GuiEvent input;
    input.kind = GuiEvent::Kind::Key;
    input.device = key.GetDevice();
    input.keyCode = key.GetKeyCode();
    // Keyboard key codes are turned into scan codes; for other devices the code passes through
    // unchanged.
    input.scanCode = key.GetDevice() == 0 ? Key::ToScanCode(key.GetKeyCode()) : key.GetKeyCode();
    input.character = key.GetCharacter();
    input.down = key.IsDown();
    input.shift = mShiftDown[0] || mShiftDown[1];
    return HandleInput(input);
}

bool GuiSystem::HandleInput(const GuiEvent& event)
{
    switch (event.kind) {
    case GuiEvent::Kind::Key:
        return HandleKey(event);
    case GuiEvent::Kind::Text: {
        GuiDialog* top = GetTopDialog();
        GuiElement* focus = top ? top->GetFokus() : nullptr;
        // Text goes only to the focused element of the top dialog, and only if it is not ghosted.
        // The event counts as used when that element says so.
        return focus && !focus->IsGhosted() && focus->HandleText(event.text);
    }
    case GuiEvent::Kind::PointerMove:
    case GuiEvent::Kind::PointerButton:
        return HandlePointer(event);
    }
    return false;
}

bool GuiSystem::HandleKey(const GuiEvent& event)
{
    GuiDialog* top = GetTopDialog();
    // Only keyboard input (device 0) reaches the dialogs, and only when a top dialog exists.
    if (!top || event.device != 0)
        return false;
    // Tab is handled on press, before the focused element sees it, so no element can use Tab. With
    // Shift held, the focus moves backwards.
    if (event.down && event.keyCode == Key::Tab) {
        top->MoveFocus(event.shift);
        return true;
    }
    GuiElement* focus = top->GetFokus();
    if (focus && !focus->IsGhosted() && focus->IsShown() && focus->HandleKey(event))
        return true;
    // What the focused element leaves: Return confirms the dialog, Escape cancels it.
    if (!event.down || (event.keyCode != Key::Return && event.keyCode != Key::Escape))
        return false;
    const String& id = event.keyCode == Key::Return ? top->GetConfirmButton() : top->GetCancelButton();
    GuiElement* button = id.IsEmpty() ? nullptr : top->GetElementByID(id, GuiButton::TYPE);
    // A ghosted or hidden confirm or cancel button leaves the key unused, as does a dialog that
    // names no button or an id that is not a button.
    if (!button || button->IsGhosted() || !button->IsShown())
        return false;
    button->Click();
    return true;
}

bool GuiSystem::HandlePointer(const GuiEvent& event)
{
    // Both coordinates are divided by the screen width, so x runs from 0 to 1 and y stays in the
    // same units as the element rectangles. On 800 by 600 pixels, the point (400, 300) becomes
    // (0.5, 0.375).
    const float x = event.x / float(mScreenWidth), y = event.y / float(mScreenWidth);
    GuiDialog* dialog = InputDialog(x, y);
    GuiElement* under = dialog ? dialog->HitTest(x, y) : nullptr;
    // Ghosted elements neither take the hover nor respond to presses.
    if (under && under->IsGhosted())
        under = nullptr;
    if (under != mpHover) {
        if (mpHover)
            mpHover->SetHoverFlag(false);
        mpHover = under;
        if (mpHover)
            mpHover->SetHoverFlag(true);
    }
    // A move while something is held drags it, even after the pointer has left it. The event
    // counts as used when it is over an element or something is being dragged.
    if (event.kind == GuiEvent::Kind::PointerMove) {
        if (mpHeld)
            mpHeld->Drag(x, y);
        return under != nullptr || mpHeld != nullptr;
    }
    if (event.down) {
        // A press outside any element is still used when it lands on a dialog.
        if (!under)
            return dialog != nullptr;
        mpHeld = under;
        under->SetHeldFlag(true);
        // The pressed element takes the focus in its dialog. A slider jumps to the pointer at
        // once, and a hold button acts on the press itself.
        SetFocus(under->GetDialog(), under);
        if (under->IsDerived(GuiSlider::TYPE))
            under->Drag(x, y);
        else if (under->IsDerived(GuiButton::TYPE) && static_cast<GuiButton*>(under)->IsHold())
            under->NotifyElementAction(under);
        return true;
    }
    // With nothing held, a release is used only when it falls over an element.
    GuiElement* held = mpHeld;
    if (!held)
        return under != nullptr;
    mpHeld = nullptr;
    held->SetHeldFlag(false);
    // mPointerAction is true only while the release acts. A hold button acts again on release,
    // wherever the pointer is. Any other element is clicked only when it is released over the same
    // element it was pressed on.
    mPointerAction = true;
    if (held->IsDerived(GuiButton::TYPE) && static_cast<GuiButton*>(held)->IsHold())
        held->NotifyElementAction(held);
    else if (held == under)
        held->Click();
    mPointerAction = false;
    return true;
}
