/*
 * Implements the text, image and 3D-model elements of the GUI. A text keeps two strings: the text
 * as it was set, and the shown text, which has placeholders expanded and overlong input cut. Its
 * broken lines are a cache: SetText, a font change or InvalidateLines marks it stale, and
 * UpdateLines rebuilds it lazily when lines are counted, read or drawn. The scroll position is a
 * first line, always clamped to the line count. A model draws a shared scene through
 * GetViewCamera, which returns either a camera copied from a named scene camera at hand-over or an
 * orthographic camera set by SetView.
 */
#include "platform/gui/GuiText.h"

#include "platform/gui/GuiPainter.h"
#include "platform/gui/GuiSystem.h"

#include <algorithm>
#include <cmath>

// Each runtime-type record names its base, so a GuiNumber is recognised as a GuiText and, through
// it, as a GuiElement.
const Du3::Rtti GuiText::TYPE("GuiText", &GuiElement::TYPE);
const Du3::Rtti GuiNumber::TYPE("GuiNumber", &GuiText::TYPE);
const Du3::Rtti GuiImage::TYPE("GuiImage", &GuiElement::TYPE);
const Du3::Rtti GuiModel::TYPE("GuiModel", &GuiElement::TYPE);

GuiText::GuiText(GuiSystem* system, const String& id, float x, float y, float width, float height)
    : GuiElement(system, id, x, y, width, height)
{
    mColor = system ? system->GetColor("text") : ColorRGBA::Black();
}

void GuiText::SetText(const std::wstring& text)
{
    // Placeholders are expanded before the length cut, so the limit applies to what is drawn, not
    // to what was set.
    std::wstring shown = mpSystem ? mpSystem->ExpandPlaceholders(text) : text;
    // Texts from outside (server messages) may be of any length; what no dialog can hold is cut,
    // so that breaking and drawing them stays bounded.
    if (shown.size() > kMaxShownCharacters) {
        shown.resize(kMaxShownCharacters);
        // A cut text has kMaxShownCharacters characters plus the one-character mark, so 4001 in
        // all.
        shown += kCutMark;
    }
    // HUDs set their texts every frame: lines already broken for the same text stay.
    if (text == mText && shown == mShown)
        return;
    // Reached when either the raw text or its expansion differs; the expansion can change under
    // the same raw text when the system's placeholder values do.
    mText = text;
    mShown = std::move(shown);
    mLinesValid = false;
}

void GuiText::SetNumber(int value, int digits, const std::wstring& suffix)
{
    // The magnitude is taken as a long long so that negating the lowest int cannot overflow, and
    // the sign goes back in front of the padding: value -7, digits 3 and suffix " m" give "-007
    // m".
    std::wstring number = std::to_wstring(value < 0 ? -static_cast<long long>(value) : static_cast<long long>(value));
    // Padding is skipped for digits outside 1..32 and never shortens a number: 12345 with 3 digits
    // stays "12345".
    if (digits > 0 && digits <= 32 && static_cast<int>(number.size()) < digits)
        number.insert(0, size_t(digits) - number.size(), L'0');
    SetText((value < 0 ? L"-" : L"") + number + suffix);
}

void GuiText::UpdateLines()
{
    if (mLinesValid)
        return;
    // Without a system there is no line breaker, so the whole shown text becomes one line.
    mLines = mpSystem ? mpSystem->BreakLines(GetShownText(), mWidth, mFontSize)
                      : std::vector<std::wstring>{GetShownText()};
    mLinesValid = true;
    // The new text may have fewer lines, so the scroll position is clamped again; mLinesValid is
    // already true here, so SetFirstLine does not come back into UpdateLines.
    SetFirstLine(mFirstLine);
}

int GuiText::GetLineCount()
{
    UpdateLines();
    return static_cast<int>(mLines.size());
}

const std::wstring& GuiText::GetLine(int index)
{
    static const std::wstring none;
    UpdateLines();
    return (index >= 0 && index < static_cast<int>(mLines.size())) ? mLines[size_t(index)] : none;
}

void GuiText::SetFirstLine(int line)
{
    const int count = mLinesValid ? static_cast<int>(mLines.size()) : GetLineCount();
    // With 5 lines, 7 becomes 4 and -2 becomes 0; with no lines the range is 0..0.
    mFirstLine = std::clamp(line, 0, std::max(0, count - 1));
}

int GuiText::GetPageHeight() const
{
    // A height of 0.1 and a font size of 0.025 give a line height of 0.03125; 3.2 is floored to 3
    // lines.
    const float lines = std::floor(mHeight / GetLineHeight());
    return lines < 1 ? 1 : static_cast<int>(lines);
}

void GuiText::Draw(GuiPainter& painter, float alpha)
{
    DrawLines(painter, alpha, false);
}

void GuiText::DrawLines(GuiPainter& painter, float alpha, bool centred)
{
    UpdateLines();
    ColorRGBA color = mColor;
    color.a *= alpha;
    const GuiRect rect = GetScreenRect();
    GuiRect line = rect;
    line.height = GetLineHeight();
    const int last = std::min(static_cast<int>(mLines.size()), mFirstLine + GetPageHeight());
    if (centred && last > mFirstLine)
        line.y += std::max(0.0f, (rect.height - float(last - mFirstLine) * line.height) / 2);
    for (int i = mFirstLine; i < last; ++i) {
        painter.DrawText(line, mLines[size_t(i)], mFontSize, mAlign, color);
        line.y += line.height;
    }
}

void GuiImage::Draw(GuiPainter& painter, float alpha)
{
    ColorRGBA tint = mColor;
    // The fade alpha scales the tint's own opacity.
    tint.a *= alpha;
    painter.DrawImage(GetScreenRect(), mImage, tint);
}

GuiModel::GuiModel(GuiSystem* system, const String& id, float x, float y, float width, float height)
    : GuiElement(system, id, x, y, width, height), mspShot(new Du3::Camera), mspViewCamera(new Du3::Camera)
{
    mspViewCamera->SetPerspective(false);
}

GuiModel::~GuiModel() = default;

bool GuiModel::SetScene(Du3::Spatial* scene, const String& camera)
{
    // An empty name keeps the stored camera name, for example one given by SetCameraName.
    if (!camera.IsEmpty())
        mCamera = camera;
    mspScene = scene;
    // A named object that is not a camera yields no camera, the same as a missing one.
    mspCamera = scene && !mCamera.IsEmpty() ? Du3::DynamicCast<Du3::Camera>(scene->GetObjectByName(mCamera)) : nullptr;
    if (mspScene) {
        mspScene->UpdateGS();
        mspScene->UpdateRS();
    }
    if (mspCamera) {
        const float* frustum = mspCamera->GetFrustum();
        // The frustum and frame are copied now, so the view stays as it stood at hand-over.
        mspShot->SetFrustum(frustum[0], frustum[1], frustum[2], frustum[3], frustum[4], frustum[5]);
        mspShot->SetPerspective(mspCamera->IsPerspective());
        mspShot->SetFrame(mspCamera->GetLocation(), mspCamera->GetRVector(), mspCamera->GetUVector(),
                          mspCamera->GetDVector());
    }
    // False only when a scene is given, a camera is named and no camera of that name was found.
    return !scene || mCamera.IsEmpty() || mspCamera;
}

bool GuiModel::SetView(float left, float right, float bottom, float top)
{
    for (float value : {left, right, bottom, top})
        if (!std::isfinite(value))
            return false;
    // Checked before any change, so a rejected rectangle leaves the earlier view in place.
    if (left == right || bottom == top)
        return false;
    // Seen from +z along -z with +y up: the camera's right is +x.
    mspViewCamera->SetFrame(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, -1));
    // The near and far planes lie kViewDepth on either side of z = 0, so geometry on both sides of
    // the plane is seen.
    mspViewCamera->SetFrustum(left, right, bottom, top, -kViewDepth, kViewDepth);
    mHasView = true;
    return true;
}

Du3::Camera* GuiModel::GetViewCamera() const
{
    // A camera name decides the mode; when the named camera is missing, the orthographic view is
    // never used in its place.
    if (!mCamera.IsEmpty())
        return mspCamera ? mspShot.Get() : nullptr;
    return mHasView ? mspViewCamera.Get() : nullptr;
}

void GuiModel::Update(double time)
{
    mTime = time;
    if (mspScene) {
        mspScene->UpdateGS(time);
        // Nodes attached since the last frame take their lights and states.
        mspScene->UpdateRS();
    }
}

void GuiModel::Draw(GuiPainter& painter, float)
{
    Du3::Camera* camera = GetViewCamera();
    if (mspScene && camera)
        painter.DrawModel(GetScreenRect(), *mspScene, *camera);
}
