#include "platform/render/ShadowMapPass.h"

#include "platform/foundation/scene/Camera.h"
#include "platform/foundation/scene/Light.h"
#include "platform/foundation/scene/Node.h"
#include "platform/render/GlShader.h"
#include "runtime/Log.h"

#include <GL/glext.h>

#include <algorithm>
#include <string>

using namespace Du3;

namespace {

const char* const kDepthVertexShader = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 2) in vec2 uv0;
uniform mat4 lightMatrix;
uniform mat4 model[64];
out vec2 uv;
void main()
{
    gl_Position = lightMatrix * (model[gl_InstanceID] * vec4(position, 1.0));
    uv = uv0;
}
)";

const char* const kDepthFragmentShader = R"(#version 330 core
in vec2 uv;
uniform sampler2D image;
uniform int alphaTest;
uniform float alphaReference;
uniform float alphaScale;
uniform int useTexel;
bool Passes(int compare, float a, float b);
void main()
{
    if (alphaTest != 0) {
        float alpha = alphaScale * (useTexel != 0 ? texture(image, uv).a : 1.0);
        if (!Passes(alphaTest - 1, alpha, alphaReference))
            discard;
    }
}
)";

// The light's frame: right and up across the shade texture, forward along the light.
struct LightFrame {
    Vector3 right, up, forward;
};

LightFrame FrameAlong(const Vector3& direction)
{
    LightFrame frame;
    frame.forward = direction.Normalized();
    const Vector3 reference = Math::FAbs(frame.forward.y) < 0.9f ? Vector3(0, 1, 0) : Vector3(1, 0, 0);
    frame.right = frame.forward.Cross(reference).Normalized();
    frame.up = frame.right.Cross(frame.forward);
    return frame;
}

} // namespace

std::unique_ptr<ShadowMapPass> ShadowMapPass::Create(int maxSize)
{
    std::unique_ptr<ShadowMapPass> pass(new ShadowMapPass(maxSize));
    if (!pass->Init()) {
        return nullptr;
    }
    return pass;
}

bool ShadowMapPass::Init()
{
    const std::string fragmentShader = std::string(kDepthFragmentShader) + kGlslPassesFunction;
    mProgram = BuildGlProgram(kDepthVertexShader, fragmentShader.c_str(), "shadow map");
    if (!mProgram)
        return false;
    mLightMatrixLocation = glGetUniformLocation(mProgram, "lightMatrix");
    mModelLocation = glGetUniformLocation(mProgram, "model");
    mAlphaTestLocation = glGetUniformLocation(mProgram, "alphaTest");
    mAlphaReferenceLocation = glGetUniformLocation(mProgram, "alphaReference");
    mAlphaScaleLocation = glGetUniformLocation(mProgram, "alphaScale");
    mUseTexelLocation = glGetUniformLocation(mProgram, "useTexel");
    glUseProgram(mProgram);
    glUniform1i(glGetUniformLocation(mProgram, "image"), 0);
    return true;
}

ShadowMapPass::~ShadowMapPass()
{
    Release();
    if (mProgram)
        glDeleteProgram(mProgram);
}

void ShadowMapPass::Delete(Map& map)
{
    if (map.framebuffer)
        glDeleteFramebuffers(1, &map.framebuffer);
    if (map.texture)
        glDeleteTextures(1, &map.texture);
    map.framebuffer = map.texture = 0;
}

void ShadowMapPass::Release()
{
    for (auto& [effect, map] : mMaps)
        Delete(map);
    mMaps.clear();
    mActive = nullptr;
}

void ShadowMapPass::ReleaseUnused()
{
    for (auto it = mMaps.begin(); it != mMaps.end();) {
        if (it->second.effect->GetReferences() > 1) {
            ++it;
            continue;
        }
        if (mActive == &it->second)
            mActive = nullptr;
        Delete(it->second);
        it = mMaps.erase(it);
    }
}

bool ShadowMapPass::Bind(ShadowMapEffect& effect)
{
    auto found = mMaps.find(&effect);
    if (found != mMaps.end()) {
        return found->second.texture != 0;
    }
    Map& map = mMaps[&effect];
    map.effect = &effect;
    const int size = std::clamp(effect.GetSize(), 1, std::min(kMaxShadeSize, mMaxSize));
    GLint previousTexture = 0, previousFramebuffer = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenTextures(1, &map.texture);
    glBindTexture(GL_TEXTURE_2D, map.texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    // Two by two comparisons filtered: shadow edges a texel soft rather than stepped.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &map.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, map.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, map.texture, 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    const bool ok = complete && glGetError() == GL_NO_ERROR;
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previousFramebuffer));
    glBindTexture(GL_TEXTURE_2D, GLuint(previousTexture));
    if (!ok) {
        LogError("could not make a shadow map of %ix%i", size, size);
        Delete(map);
        effect.SetShadeSize(0, 0);
        return false;
    }
    map.size = size;
    effect.SetShadeSize(size, size);
    return true;
}

void ShadowMapPass::BindAll(Spatial* scene)
{
    if (!scene)
        return;
    for (int i = 0; i < scene->GetEffectQuantity(); ++i) {
        if (auto* effect = DynamicCast<ShadowMapEffect>(scene->GetEffect(i)))
            Bind(*effect);
    }
    if (Node* node = DynamicCast<Node>(scene)) {
        for (int i = 0; i < node->GetQuantity(); ++i)
            BindAll(node->GetChild(i));
    }
}

void ShadowMapPass::Collect(Spatial& scene, std::vector<Caster>& out) const
{
    if (scene.IsCulled())
        return;
    for (int i = 0; i < scene.GetEffectQuantity(); ++i) {
        if (auto* effect = DynamicCast<ShadowMapEffect>(scene.GetEffect(i)))
            out.push_back({effect, &scene});
    }
    if (Node* node = DynamicCast<Node>(&scene)) {
        for (int i = 0; i < node->GetQuantity(); ++i) {
            if (Spatial* child = node->GetChild(i))
                Collect(*child, out);
        }
    }
}

bool ShadowMapPass::Begin(ShadowMapEffect& effect, const Spatial& spatial, const Camera& camera)
{
    if (!Bind(effect))
        return false;
    Map& map = mMaps[&effect];
    const Light* light = effect.GetLight();
    if (!light || !light->On)
        return false;
    if (light->GetLightType() != Light::LT_DIRECTIONAL) {
        if (!map.warned)
            LogWarning("shadow map light is not directional; it casts no shadow");
        map.warned = true;
        return false;
    }
    if (light->GetDVector().SquaredLength() <= Math::ZERO_TOLERANCE)
        return false;
    // What casts no shadow (a child whose own shadow state is off: the snow's particles) stays
    // out of the bound that places the map: it would move the map, and every shadow edge with
    // it, as it comes and goes.
    const Node* node = DynamicCast<Node>(&spatial);
    const Sphere bound = node ? node->MergeChildBounds([](const Spatial& child) {
        const auto* shadow = DynamicCast<ShadowState>(child.GetGlobalState(GlobalState::SHADOW));
        return !shadow || shadow->Enabled;
    })
                              : spatial.GetWorldBound();
    if (!(bound.radius > 0.0f))
        return false;

    // Across the light: a square window of fixed size (the smaller of the bound and the sphere
    // around the camera's frustum, neither of which changes as the camera turns) centred on the
    // frustum within the bound and moved in whole texels, so that the texels are spent where they
    // are seen and shadow edges stay put while the camera moves. Along the light: the whole
    // bound, since a caster out of view may shadow what is in view.
    const LightFrame frame = FrameAlong(light->GetDVector());
    const float r = bound.radius;
    const float cx = frame.right.Dot(bound.center), cy = frame.up.Dot(bound.center), cz = frame.forward.Dot(bound.center);
    const float* frustum = camera.GetFrustum();
    const float nearDistance = frustum[Camera::VF_DMIN];
    const Vector3 eye = camera.GetLocation(), cr = camera.GetRVector(), cu = camera.GetUVector(), cd = camera.GetDVector();
    Vector3 corners[8];
    Vector3 middle;
    int n = 0;
    for (float distance : {nearDistance, frustum[Camera::VF_DMAX]}) {
        const float k = nearDistance > 0.0f ? distance / nearDistance : 1.0f;
        for (float across : {frustum[Camera::VF_RMIN], frustum[Camera::VF_RMAX]}) {
            for (float upward : {frustum[Camera::VF_UMIN], frustum[Camera::VF_UMAX]}) {
                corners[n] = eye + cd * distance + cr * (across * k) + cu * (upward * k);
                middle += corners[n] * 0.125f;
                ++n;
            }
        }
    }
    float reach = 0.0f;
    for (const Vector3& corner : corners)
        reach = std::max(reach, (corner - middle).Length());
    const float half = std::min(r, reach);
    const float fx = frame.right.Dot(middle), fy = frame.up.Dot(middle);
    if (!(half > 0.0f) || Math::FAbs(fx - cx) > r + reach || Math::FAbs(fy - cy) > r + reach)
        return false;
    const float texel = 2.0f * half / float(map.size);
    auto place = [&](float frustumCentre, float boundCentre) {
        const float centre = std::clamp(frustumCentre, boundCentre - r + half, boundCentre + r - half);
        return Math::Floor(centre / texel) * texel;
    };
    const float mx = place(fx, cx), my = place(fy, cy);
    const float x0 = mx - half, x1 = mx + half, y0 = my - half, y1 = my + half;
    const float z0 = cz - r * 1.01f, z1 = cz + r * 1.01f;

    // World to clip coordinates of the shade map, column-major.
    const float sx = 2.0f / (x1 - x0), sy = 2.0f / (y1 - y0), sz = 2.0f / (z1 - z0);
    const float rows[3][4] = {
        {sx * frame.right.x, sx * frame.right.y, sx * frame.right.z, -sx * (0.5f * (x0 + x1))},
        {sy * frame.up.x, sy * frame.up.y, sy * frame.up.z, -sy * (0.5f * (y0 + y1))},
        {sz * frame.forward.x, sz * frame.forward.y, sz * frame.forward.z, -sz * (0.5f * (z0 + z1))},
    };
    float clip[16] = {};
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 3; ++row) {
            clip[4 * column + row] = rows[row][column];
            // Into texture coordinates and window depth: half of clip plus one half.
            map.shade.matrix[4 * column + row] = 0.5f * rows[row][column] + (column == 3 ? 0.5f : 0.0f);
        }
    }
    clip[15] = map.shade.matrix[15] = 1.0f;
    map.shade.texture = map.texture;
    map.shade.colour = effect.ShadowColor;
    map.shade.bias = 2.0f * texel / (z1 - z0);
    map.current = true;

    // A receiver drawn lies in the frustum, so it reads the map only under the frustum's corners
    // seen along the light (and, through the 2 x 2 filter, a texel beside them): the casters are
    // cut to that rectangle, with a few texels to spare. Nothing in view reads what lies outside.
    float left = Math::MAX_REAL, right = -Math::MAX_REAL, bottom = Math::MAX_REAL, top = -Math::MAX_REAL;
    for (const Vector3& corner : corners) {
        const float x = frame.right.Dot(corner), y = frame.up.Dot(corner);
        left = std::min(left, x), right = std::max(right, x);
        bottom = std::min(bottom, y), top = std::max(top, y);
    }
    if (!(left <= right && bottom <= top) || !mCutToView) {
        // A frustum of no use: the whole window is read.
        left = x0, right = x1, bottom = y0, top = y1;
    }
    const float spare = 3.0f * texel;
    map.right = frame.right;
    map.up = frame.up;
    map.readLeft = left - spare, map.readRight = right + spare;
    map.readBottom = bottom - spare, map.readTop = top + spare;
    auto texelOf = [&](float at, float origin, bool up) {
        const float t = (at - origin) / texel;
        return int(std::clamp(up ? Math::Ceil(t) : Math::Floor(t), 0.0f, float(map.size)));
    };
    const int scissorLeft = texelOf(map.readLeft, x0, false), scissorRight = texelOf(map.readRight, x0, true);
    const int scissorBottom = texelOf(map.readBottom, y0, false), scissorTop = texelOf(map.readTop, y0, true);

    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &mSavedFramebuffer);
    glGetIntegerv(GL_VIEWPORT, mSavedViewport);
    glGetIntegerv(GL_SCISSOR_BOX, mSavedScissor);
    mSavedScissorTest = glIsEnabled(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, map.framebuffer);
    glViewport(0, 0, map.size, map.size);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    // The whole map is cleared: a software GL clears a whole buffer by marking its tiles, while a
    // clear cut to a rectangle writes every texel of it.
    glDisable(GL_SCISSOR_TEST);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(scissorLeft, scissorBottom, scissorRight - scissorLeft, scissorTop - scissorBottom);
    // Steep surfaces need a larger offset than flat ones to stay out of their own shade.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(2.0f, 4.0f);
    glUseProgram(mProgram);
    glUniformMatrix4fv(mLightMatrixLocation, 1, GL_FALSE, clip);
    mActive = &map;
    return true;
}

void ShadowMapPass::SetCaster(const float* models, int count, const CutOut& cut)
{
    glUseProgram(mProgram);
    glUniformMatrix4fv(mModelLocation, std::clamp(count, 1, kMaxInstances), GL_FALSE, models);
    glUniform1i(mAlphaTestLocation, cut.test);
    glUniform1f(mAlphaReferenceLocation, cut.reference);
    glUniform1f(mAlphaScaleLocation, cut.scale);
    glUniform1i(mUseTexelLocation, cut.useTexel ? 1 : 0);
}

bool ShadowMapPass::MayCast(const Sphere& bound) const
{
    if (!mActive)
        return true;
    const Map& map = *mActive;
    const float x = map.right.Dot(bound.center), y = map.up.Dot(bound.center);
    // A little more than the radius, for the rounding of the bound and of the projection.
    const float r = bound.radius * 1.001f + 1e-3f * (1.0f + Math::FAbs(x) + Math::FAbs(y));
    return !(x + r < map.readLeft || x - r > map.readRight || y + r < map.readBottom || y - r > map.readTop);
}

void ShadowMapPass::End()
{
    if (!mActive)
        return;
    if (!mSavedScissorTest)
        glDisable(GL_SCISSOR_TEST);
    glScissor(mSavedScissor[0], mSavedScissor[1], mSavedScissor[2], mSavedScissor[3]);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(mSavedFramebuffer));
    glViewport(mSavedViewport[0], mSavedViewport[1], mSavedViewport[2], mSavedViewport[3]);
    mActive = nullptr;
}

const ShadowMapPass::Shade* ShadowMapPass::GetShade(const ShadowMapEffect* effect) const
{
    auto found = mMaps.find(effect);
    return found != mMaps.end() && found->second.current ? &found->second.shade : nullptr;
}

void ShadowMapPass::NewFrame()
{
    for (auto& [effect, map] : mMaps)
        map.current = false;
}
