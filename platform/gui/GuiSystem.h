#pragma once

#include "platform/foundation/math/Vector3.h"
#include "platform/foundation/object/Pointer.h"
#include "platform/gui/GuiDialog.h"
#include "platform/gui/GuiTypes.h"
#include "runtime/String.h"

#include <tinyxml.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Du3 {
class Node;
class Spatial;
}
class Event;
class GlRenderer;
class GuiFont;
class GuiPainter;
class KroApplication;
class SceneRenderer;
class StringTable;

// Builds an element of a kind the GUI description names; null (after logging) when the XML
// element is not acceptable. The system then loads the element's children into it when it is a
// container.
using GuiElementFactory = GuiElement* (*)(GuiSystem* system, TiXmlElement* element);

// The engine's GUI system: the dialogs, HUDs, templates, graphics and colours of "gui/gui.xml"
// (grammar in docs/GUI.md), the stack of open dialogs and HUDs, the persistent texts, element
// actions, keyboard focus and pointer input, and key naming.
//
// Numbers the game passes (see docs/GUI.md):
// - OpenDialog's mode: 0 shown at once, 3 animated (its animation runs; IsAnimating and
//   IsAnimatorDone follow it), 4 faded in over kFadeSeconds; any other value as 0.
// - CloseDialog's fade: 5 faded out over kFadeSeconds, any other value at once. A closed dialog
//   leaves the stack at once; its object lives until the fade has ended and the next Update ran,
//   so a handle must be dropped when its dialog is closed. Closing a dialog that is not open does
//   nothing and answers false.
// - OpenHUD (name, mode, horizontal, vertical, margin): mode as for OpenDialog; the HUD is placed
//   with GuiDialog::SetPosition (horizontal, vertical, margin).
// - OpenDialog's flag: modal (while on top, dialogs below get no input). Its text: the id of the
//   element that takes the focus (empty: none).
class GuiSystem {
public:
    static constexpr double kFadeSeconds = 0.25;
    // The font file, read through the engine's file access.
    static constexpr const char* kFontFile = "fonts/DejaVuSans.ttf";

    GuiSystem();
    virtual ~GuiSystem();
    GuiSystem(const GuiSystem&) = delete;
    GuiSystem& operator=(const GuiSystem&) = delete;

    // Loads the root element of the GUI description (LoadXml); false when there is none.
    virtual bool Init(TiXmlElement* root);
    // Takes a copy of the description (dialogs, HUDs, templates, graphics, colours), replacing the
    // one before, and checks every definition: each problem is logged with the file, dialog and
    // element, and the rest still loads. Open dialogs stay as they are. False without a root.
    virtual bool LoadXml(TiXmlElement* root);
    // Adds the graphics of the file name + ".xml" (read through the engine's file access).
    virtual void AddGuiElements(const String& name);
    // Element texts by id, kept across closing and reopening and applied to open dialogs at
    // once: a string-table key (translation) or a wide text; setting one replaces the other.
    virtual bool SetTranslation(const String& element, const String& key);
    virtual bool ClearTranslation(const String& element);
    virtual bool SetString(const String& element, const std::wstring& text);
    virtual bool ClearString(const String& element);
    // Builds the element an XML element describes (a template's), with everything below it, and
    // calls Created on it; the caller owns it (AddChild). Null when the description is unusable.
    virtual GuiElement* Load(TiXmlElement* element);
    // Load of the definition FindXML finds, every position and size multiplied by scale.
    virtual GuiElement* Load(const String& name, const String& kind, float scale);
    // The description of a template (kind empty or "template"), dialog ("dialog") or HUD ("hud")
    // by name; for a template its element. Null when there is none.
    virtual TiXmlElement* FindXML(const String& name, const String& kind);
    // Input for the top dialog: a KeyEvent (Tab moves the focus, Shift+Tab back, Return and Space
    // click, the focused element gets the rest) or a GuiInputEvent (typed text, pointer moves for
    // hover and slider drags, pointer buttons for clicks). True when the GUI used the event;
    // other events are not the GUI's (false). While the system's racing switch is cleared key
    // events are not the GUI's either.
    virtual bool HandleEvent(const Event& event);
    // An element action that no dialog kept: goes to the application (which hands it to its mode
    // and the mode's state).
    virtual void NotifyElementAction(GuiElement* element);
    // Advances fades and animations to the application time (seconds) and frees closed dialogs.
    virtual void Update(double time);
    // Draws the HUDs in their opening order, then the dialogs from the bottom of the stack up.
    virtual void Draw();
    // Draws through the renderer from now on (and takes its size as the screen's); false when the
    // font or the painter cannot be made. Models are drawn only by a system bound to the scene
    // renderer (the second form, which binds its GL renderer as well).
    virtual bool Bind(GlRenderer& renderer);
    bool Bind(SceneRenderer& renderer);
    // The scene object of a graphic of the description: a new node named like it holding one
    // textured quad that covers the screen space (0, 0) to (1, 1 / aspect) at z 0, y downwards,
    // so that scaling and moving the node places the graphic. Made of streamed types, so
    // Object::Copy copies it. Null for a name the description does not know.
    virtual Du3::Pointer<Du3::Node> GetElementSceneObject(const String& name);
    // The description text of an element of a dialog (its "text" translated); empty when the
    // dialog or the element does not exist.
    virtual std::wstring GetText(const String& element, const String& dialog);
    // The string table's text of key; false (text unchanged) when it has none.
    virtual bool GetText(std::wstring& text, const String& key);
    // The font texts are drawn with; null before Bind.
    virtual GuiFont* GetFont();
    virtual GuiDialog* OpenHUD(const String& name, int mode, int horizontal, int vertical, float margin);
    virtual GuiDialog* OpenDialog(const String& name, bool modal);
    virtual GuiDialog* OpenDialog(const String& name);
    // Null, with a logged error, for a name the description does not hold.
    virtual GuiDialog* OpenDialog(const String& name, bool modal, const String& focus, int mode);
    // The top dialog, at once.
    virtual bool CloseDialog();
    virtual bool CloseDialog(GuiElement* dialog);
    // Closes the open dialog or HUD that is or holds the element (null: the top dialog).
    virtual bool CloseDialog(GuiElement* dialog, int fade);
    // Binding values are a key code (a scan code for the keyboard) + 256 x the input device.
    // The engine key code of a binding on the keyboard; -1 otherwise.
    virtual int ScanCodeToRawKey(int binding);
    // The character the key types without modifiers; 0 for none.
    virtual wchar_t ScanCodeToUnicode(int binding);
    // A name for display ("Left", "A", "Mouse 1", "Pad 1 Button 3"); "?" for an unknown key.
    virtual std::wstring ScanCodeToString(int binding);
    // The colour the description names; the built-in colour of the GUI's own names (docs/GUI.md);
    // white for any other name.
    virtual ColorRGBA GetColor(const String& name);

    // The bounds of every vertex below the scene in world coordinates (after a transform update of
    // the scene); false, and min and max unchanged, when it holds no geometry.
    bool GetMinMax(Du3::Spatial* scene, Vector3& min, Vector3& max);
    // Kinds of the description built by a factory of the application (before Init).
    void RegisterElementFactory(const String& kind, GuiElementFactory factory);
    // Closes every dialog and HUD at once.
    void CloseAll();
    // The application that gets the actions and expands placeholders; the running system's
    // application (KroSystem::mpSystem) when none is set.
    void SetApplication(KroApplication* application) { mpApplication = application; }
    KroApplication* GetApplication() const;
    // The string table texts come from (owned by the caller); the running system's when none is set.
    void SetStringTable(const StringTable* table) { mpStringTable = table; }
    const StringTable* GetStringTable() const;
    // The input of one GuiEvent (what HandleEvent does with the event it unwraps).
    bool HandleInput(const GuiEvent& event);
    // The screen size in pixels (set by Bind); the GUI's aspect is width / height.
    void SetScreenSize(int width, int height);
    int GetScreenWidth() const { return mScreenWidth; }
    int GetScreenHeight() const { return mScreenHeight; }
    float GetAspect() const { return float(mScreenWidth) / float(mScreenHeight); }
    double GetTime() const { return mTime; }

    int GetDialogCount() const { return static_cast<int>(mDialogs.size()); }
    GuiDialog* GetDialog(int index) const;
    GuiDialog* GetTopDialog() const { return mDialogs.empty() ? nullptr : mDialogs.back().get(); }
    // True while the action of a pointer's click (or of a held button's press or release) is
    // handed out; false for the actions of keys.
    bool IsPointerAction() const { return mPointerAction; }
    int GetHUDCount() const { return static_cast<int>(mHUDs.size()); }
    GuiDialog* GetHUD(int index) const;
    // True while the dialog or HUD is open (pointer comparison only).
    bool IsOpen(const GuiElement* dialog) const;
    // The opacity a dialog is drawn with now (fades), 0 to 1.
    float GetOpacity(const GuiDialog* dialog) const;
    // The file of a graphic named in the description; empty for an unknown name.
    String GetGraphicFile(const String& name) const;
    // Breaks a text into lines at "<br/>", '\n' and (with a font) the width.
    std::vector<std::wstring> BreakLines(const std::wstring& text, float width, float fontSize);
    // The characters the line breaker has measured so far (its work, for statistics).
    uint64_t GetMeasuredCharacters() const { return mMeasuredCharacters; }
    // The placeholders of a text expanded by the listener.
    std::wstring ExpandPlaceholders(const std::wstring& text);
    // The label of an element: its persistent text, else the translation of text, else text.
    std::wstring ResolveLabel(const String& id, const String& text);
    // Sets the focus in the dialog (null: nobody), clearing it elsewhere in that dialog.
    void SetFocus(GuiDialog* dialog, GuiElement* element);
    // The element the pointer is over; null for none.
    GuiElement* GetHoverElement() const { return mpHover; }

private:
    struct TextEntry {
        bool translation = false;
        String key;
        std::wstring text;
    };
    struct Closing {
        std::unique_ptr<GuiDialog> dialog;
        double start = 0;
        double length = 0;
    };
    struct Opened {
        double fadeStart = 0;
        double fadeLength = 0;
    };

    bool BindPainter(GlRenderer& renderer, SceneRenderer* scenes);
    GuiElement* Build(TiXmlElement* xml, GuiDialog* dialog, float scale, const String& context);
    GuiDialog* BuildDialog(TiXmlElement* xml, const String& name, bool hud);
    void CreateTree(GuiElement* element);
    void ApplyEntry(const String& id);
    void ReadGraphics(TiXmlElement* parent, const String& file);
    bool Remove(std::vector<std::unique_ptr<GuiDialog>>& list, GuiElement* element, int fade);
    GuiDialog* InputDialog(float x, float y);
    void ForgetPointer(GuiElement* under);
    bool HandleKey(const GuiEvent& event);
    bool HandlePointer(const GuiEvent& event);

    std::unique_ptr<TiXmlElement> mDescription;
    std::map<std::string, TiXmlElement*> mDialogDefs;
    std::map<std::string, TiXmlElement*> mHUDDefs;
    std::map<std::string, TiXmlElement*> mTemplates;
    std::map<std::string, String> mGraphics;
    std::map<std::string, ColorRGBA> mColors;
    std::map<std::string, GuiElementFactory> mFactories;
    std::map<std::string, TextEntry> mTexts;
    std::vector<std::unique_ptr<GuiDialog>> mDialogs;
    std::vector<std::unique_ptr<GuiDialog>> mHUDs;
    std::map<const GuiDialog*, Opened> mOpened;
    std::vector<Closing> mClosing;
    std::vector<GuiDialog*> mBuilding;
    KroApplication* mpApplication = nullptr;
    const StringTable* mpStringTable = nullptr;
    std::unique_ptr<GuiPainter> mPainter;
    uint64_t mMeasuredCharacters = 0;
    std::unique_ptr<GuiFont> mFont;
    GuiElement* mpHover = nullptr;
    GuiElement* mpHeld = nullptr;
    bool mPointerAction = false;
    bool mShiftDown[2] = {false, false};
    int mScreenWidth = 1024, mScreenHeight = 768;
    double mTime = 0;
};
