#pragma once

#include "platform/foundation/object/Pointer.h"
#include "platform/foundation/scene/Camera.h"
#include "platform/foundation/scene/Spatial.h"
#include "platform/gui/GuiElement.h"

#include <string>
#include <vector>

// A text: one or more lines, broken at "<br/>" (the only markup; everything else is shown as it
// is) and, once a font is bound, at the element's width. The shown text has the application's
// placeholders expanded; GetText answers the text as it was set. A page is the number of lines
// the element's height holds; the first shown line scrolls through the text.
class GuiText : public GuiElement {
public:
    static const Du3::Rtti TYPE;
    enum Align { Left = 0, Center = 1, Right = 2 };
    // The most characters a text shows; a longer one is cut there and ends in the cut mark.
    static constexpr size_t kMaxShownCharacters = 4000;
    static constexpr const wchar_t* kCutMark = L"\u2026";

    GuiText(GuiSystem* system, const String& id, float x, float y, float width, float height);
    const Du3::Rtti& GetType() const override { return TYPE; }
    void Draw(GuiPainter& painter, float alpha) override;

    // Setting the text it already shows keeps the lines broken for it.
    virtual void SetText(const std::wstring& text);
    const std::wstring& GetText() const { return mText; }
    // The text as drawn (placeholders expanded; an input's mask applied).
    virtual std::wstring GetShownText() const { return mShown; }
    // The number with at least digits digits (zero padded) and the suffix.
    void SetNumber(int value, int digits, const std::wstring& suffix);

    int GetLineCount();
    const std::wstring& GetLine(int index);
    int GetFirstLine() const { return mFirstLine; }
    // Clamped to the lines there are (0 when the text fits).
    void SetFirstLine(int line);
    // Lines the element's height holds (at least 1).
    int GetPageHeight() const;

    // The lines are broken again when next asked for (the font changed).
    void InvalidateLines() { mLinesValid = false; }
    float GetFontSize() const { return mFontSize; }
    void SetFontSize(float size) { mFontSize = size; mLinesValid = false; }
    int GetAlign() const { return mAlign; }
    void SetAlign(int align) { mAlign = align; }
    // The line height in screen space.
    float GetLineHeight() const { return mFontSize * 1.25f; }

protected:
    void UpdateLines();
    // The shown lines from the element's top, or, centred, with the block of lines in the middle
    // of the element's height (a button's label).
    void DrawLines(GuiPainter& painter, float alpha, bool centred);

    std::wstring mText;
    std::wstring mShown;
    std::vector<std::wstring> mLines;
    bool mLinesValid = false;
    int mFirstLine = 0;
    float mFontSize = 0.025f;
    int mAlign = Left;
};

// A number with a suffix ("25 m", "104 km/h").
class GuiNumber : public GuiText {
public:
    static const Du3::Rtti TYPE;
    using GuiText::GuiText;
    const Du3::Rtti& GetType() const override { return TYPE; }
};

// A picture named in the GUI description's graphics (or added by AddGuiElements), tinted by the
// element's colour.
class GuiImage : public GuiElement {
public:
    static const Du3::Rtti TYPE;
    using GuiElement::GuiElement;
    const Du3::Rtti& GetType() const override { return TYPE; }
    void Draw(GuiPainter& painter, float alpha) override;

    void SetImage(const String& name) { mImage = name; }
    const String& GetImage() const { return mImage; }

private:
    String mImage;
};

// A 3D view inside a dialog: a scene the application hands over, drawn by the scene renderer
// inside the element's rectangle (depth cleared there first, so it shows over what is below), seen
// through a camera found by name inside the scene (the description may name a default camera) as
// that camera stands when the scene is handed over (a part of the scene that turns later, the
// camera's node included, turns in view), or, for a model without a camera name,
// orthographically over a rectangle of the scene's x-y plane that its owner hands it (SetView).
// Update runs the scene's geometric and render-state updates at the application time. The model
// is drawn at full opacity while its dialog fades.
class GuiModel : public GuiElement {
public:
    static const Du3::Rtti TYPE;
    // The depth the orthographic view sees on either side of the x-y plane.
    static constexpr float kViewDepth = 100000.0f;

    GuiModel(GuiSystem* system, const String& id, float x, float y, float width, float height);
    ~GuiModel() override;
    const Du3::Rtti& GetType() const override { return TYPE; }

    // Shows the scene (shared; null to show none) through the camera of that name in it (empty:
    // the description's camera), whose frame and frustum are taken now; false when a camera is
    // named and the scene holds no such camera, which leaves the scene shown without one.
    bool SetScene(Du3::Spatial* scene, const String& camera = String());
    Du3::Spatial* GetScene() const { return mspScene; }
    // The camera found in the scene; null for none.
    Du3::Camera* GetCamera() const { return mspCamera; }
    void SetCameraName(const String& name) { mCamera = name; }
    const String& GetCameraName() const { return mCamera; }
    // The rectangle of the scene's x-y plane (scene coordinates, x to the right, y upwards; a
    // rectangle given the other way round mirrors the view) that a model without camera name shows
    // across its element, seen from +z along -z. False, nothing changed, for a rectangle without
    // extent or with a value that is not finite.
    bool SetView(float left, float right, float bottom, float top);
    bool HasView() const { return mHasView; }
    // What the model is drawn through: the view of its named camera taken at the hand-over, else
    // the orthographic camera of its view; null when it has neither (nothing is drawn).
    Du3::Camera* GetViewCamera() const;
    void Update(double time) override;
    void Draw(GuiPainter& painter, float alpha) override;
    double GetTime() const { return mTime; }

private:
    Du3::Pointer<Du3::Spatial> mspScene;
    Du3::Pointer<Du3::Camera> mspCamera;
    // The named camera's view as it stood at the hand-over, and the orthographic view.
    Du3::Pointer<Du3::Camera> mspShot;
    Du3::Pointer<Du3::Camera> mspViewCamera;
    bool mHasView = false;
    String mCamera;
    double mTime = 0;
};
