#include "platform/render/SceneRenderer.h"

#include "platform/render/GlShader.h"

#include "platform/foundation/scene/Effect.h"
#include "platform/foundation/scene/GlobalState.h"
#include "platform/foundation/scene/Light.h"
#include "platform/foundation/scene/Node.h"
#include "platform/foundation/scene/Polyline.h"
#include "platform/foundation/scene/SkinningShader.h"
#include "platform/foundation/scene/SlicedMesh.h"
#include "platform/foundation/scene/TriMesh.h"
#include "platform/image/ImageLoader.h"
#include "runtime/Log.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <set>
#include <string>

using namespace Du3;

namespace {

// The draw's material, colour, lights and camera, declared in both programs ("DRAW UNIFORMS"):
// the vertex program copies them to flat inputs, the fragment program reads those that do not fit.
const char* const kDrawUniforms = R"(uniform vec4 lightAmbient[8];
uniform vec4 lightDiffuse[8];
uniform vec4 lightSpecular[8];
uniform vec3 lightLocation[8];
uniform vec3 lightDirection[8];
uniform vec3 lightAttenuation[8];
uniform float lightSpotCos[8];
uniform float lightSpotExponent[8];
uniform vec4 materialEmissive;
uniform vec4 materialAmbient;
uniform vec4 materialDiffuse;
uniform vec4 materialSpecular;
uniform float materialShininess;
uniform vec3 cameraLocation;
uniform vec4 stateColor;
)";

// Lighting, fog and the texture combination follow the fixed-function rules the scene's data
// was made for, computed per pixel in world space. The software rasterizer reads a uniform at
// every pixel at a cost many times that of an input: the draw's material, colour and (as far as
// the inputs allow) lights reach the fragment program as flat inputs that the vertex program
// copies from the uniforms, the same values bit for bit (ProgramFor writes the "FLAT VALUES"
// lines of both).
const char* const kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 uv0;
layout(location = 3) in vec2 uv1;
layout(location = 4) in vec2 uv2;
layout(location = 5) in vec2 uv3;
layout(location = 6) in vec2 uv4;
layout(location = 7) in vec2 uv5;
layout(location = 8) in vec2 uv6;
layout(location = 9) in vec2 uv7;
// One model matrix and normal rotation per copy of an instanced draw (a plain draw is copy 0).
uniform mat4 model[64];
uniform mat3 normalRotation[64];
uniform mat4 view;
uniform mat4 projection;
// DRAW UNIFORMS
out vec3 worldPosition;
out vec3 worldNormal;
out float eyeDistance;
out vec2 uv[8];
// FLAT VALUES
void main()
{
    PassFlatValues();
    vec4 world = model[gl_InstanceID] * vec4(position, 1.0);
    vec4 eye = view * world;
    gl_Position = projection * eye;
    worldPosition = world.xyz;
    worldNormal = normalRotation[gl_InstanceID] * normal;
    eyeDistance = -eye.z;
    uv[0] = uv0; uv[1] = uv1; uv[2] = uv2; uv[3] = uv3;
    uv[4] = uv4; uv[5] = uv5; uv[6] = uv6; uv[7] = uv7;
}
)";

// Built once per combination of lighting, lights, textures and their apply modes, fog, the
// specular term and the alpha test that is drawn (ProgramFor puts their #define lines after the
// first line): the software rasterizer runs every branch of a shader for every pixel, so code for
// lights, textures, fog, a black specular colour or an alpha test that a draw does not use would
// cost as much as code it does.
const char* const kFragmentShader = R"(#version 330 core
in vec3 worldPosition;
in vec3 worldNormal;
in float eyeDistance;
in vec2 uv[8];
const int lighting = LIGHTING;
// DRAW UNIFORMS
const int specular = SPECULAR;
const int textureCount = TEXTURE_COUNT;
// An apply mode of 7 is read from applyMode.
const int applyModeOf[8] = int[8](APPLY_MODES);
const int alphaTesting = ALPHA_TEST;
uniform sampler2D image[8];
uniform int applyMode[8];
uniform vec4 blendColor[8];
uniform int fogMode;
uniform vec4 fogColor;
uniform vec3 fogParameters;
uniform int alphaTest;
uniform float alphaReference;
uniform mat4 shadowMatrix;
uniform sampler2DShadow shadowMap;
uniform vec3 shadowColour;
uniform float shadowBias;
out vec4 result;
// FLAT VALUES

// What a light of the type adds at this pixel, for the normal n (the values the type does not
// use are left out by the compiler).
vec3 Light(int type, vec3 ambient, vec3 diffuseColour, vec3 direction, vec3 location, vec3 factors, float spotCos,
           float spotExponent, vec3 specularColour, vec3 n)
{
    if (type == 0)
        return ambient;
    vec3 toLight;
    float attenuation = 1.0;
    if (type == 1) {
        toLight = -direction;
    } else {
        vec3 offset = location - worldPosition;
        float d = length(offset);
        toLight = offset / max(d, 1e-6);
        attenuation = 1.0 / max(factors.x + factors.y * d + factors.z * d * d, 1e-6);
        if (type == 3) {
            float c = dot(-toLight, direction);
            attenuation *= c < spotCos ? 0.0 : pow(max(c, 0.0), spotExponent);
        }
    }
    float diffuse = max(dot(n, toLight), 0.0);
    vec3 lit = ambient + diffuse * diffuseColour * MATERIAL_DIFFUSE.rgb;
    if (specular != 0 && diffuse > 0.0) {
        vec3 halfway = normalize(toLight + normalize(CAMERA - worldPosition));
        lit += pow(max(dot(n, halfway), 0.0), SHININESS) * specularColour * MATERIAL_SPECULAR;
    }
    return attenuation * lit;
}

vec4 Lit()
{
    vec3 n = normalize(worldNormal);
    if (!gl_FrontFacing)
        n = -n;
    vec3 colour = EMISSIVE;
    // LIGHTS
    return vec4(clamp(colour, 0.0, 1.0), MATERIAL_DIFFUSE.a);
}

bool Passes(int compare, float a, float b);

vec4 Combine(vec4 colour, vec4 t, int i)
{
    int mode = applyModeOf[i] == 7 ? applyMode[i] : applyModeOf[i];
    if (mode == 0)
        return t;
    if (mode == 1)
        return vec4(mix(colour.rgb, t.rgb, t.a), colour.a);
    if (mode == 2)
        return colour * t;
    if (mode == 3)
        return vec4(mix(colour.rgb, blendColor[i].rgb, t.rgb), colour.a * t.a);
    return vec4(min(colour.rgb + t.rgb, vec3(1.0)), colour.a * t.a);
}

void main()
{
    vec4 colour = lighting != 0 ? Lit() : vec4(1.0);
    colour *= STATE_COLOUR;
    // Samplers can be picked only by constant indices.
    if (textureCount > 0) colour = Combine(colour, texture(image[0], uv[0]), 0);
    if (textureCount > 1) colour = Combine(colour, texture(image[1], uv[1]), 1);
    if (textureCount > 2) colour = Combine(colour, texture(image[2], uv[2]), 2);
    if (textureCount > 3) colour = Combine(colour, texture(image[3], uv[3]), 3);
    if (textureCount > 4) colour = Combine(colour, texture(image[4], uv[4]), 4);
    if (textureCount > 5) colour = Combine(colour, texture(image[5], uv[5]), 5);
    if (textureCount > 6) colour = Combine(colour, texture(image[6], uv[6]), 6);
    if (textureCount > 7) colour = Combine(colour, texture(image[7], uv[7]), 7);
    if (alphaTesting != 0 && alphaTest != 0 && !Passes(alphaTest - 1, colour.a, alphaReference))
        discard;
    // What the shade map says the light does not reach is tinted by the shadow colour; outside
    // the map everything is lit.
    if (SHADOW != 0) {
        vec4 shade = shadowMatrix * vec4(worldPosition, 1.0);
        if (all(greaterThanEqual(shade.xyz, vec3(0.0))) && all(lessThanEqual(shade.xyz, vec3(1.0)))) {
            float lit = texture(shadowMap, vec3(shade.xy, shade.z - shadowBias));
            colour.rgb = mix(colour.rgb * shadowColour, colour.rgb, lit);
        }
    }
    // Only whether there is fog is built in: the rasterizer folds an exponential fog with a fixed
    // mode differently, which moves a pixel by one now and then.
    if (FOG != 0 && fogMode != 0) {
        float f;
        if (fogMode == 1)
            f = (fogParameters.y - eyeDistance) / max(fogParameters.y - fogParameters.x, 1e-6);
        else if (fogMode == 2)
            f = exp(-fogParameters.z * eyeDistance);
        else
            f = exp(-(fogParameters.z * eyeDistance) * (fogParameters.z * eyeDistance));
        colour.rgb = mix(fogColor.rgb, colour.rgb, clamp(f, 0.0, 1.0));
    }
    result = colour;
}
)";

// What ProgramFor writes at the "FLAT VALUES" lines of both programs and at Lit's "LIGHTS" line.
struct FlatValues {
    std::string vertex, fragment, lights;
};

// The draw's material, colour and lights (of the given types, in order) as the fragment program
// reads them: each value a flat input that the vertex program copies from its uniform while
// `slots` inputs are left (flat), else the uniform itself. The fragment program names them
// STATE_COLOUR, EMISSIVE, MATERIAL_DIFFUSE, MATERIAL_SPECULAR, SHININESS and CAMERA; each light is
// one call of Light. A white colour, a black emissive colour, the black ambient terms and the white
// diffuse colours (bit i for light i) are written as constants: multiplying by one and adding zero
// give the same pixels, and every value passed costs the rasterizer's set-up of each triangle.
FlatValues MakeFlatValues(bool flat, int slots, bool lighting, int lightCount, const uint8_t* lightTypes, bool specular,
                          bool whiteColour, bool blackEmissive, unsigned blackAmbient, unsigned whiteDiffuse)
{
    FlatValues out;
    std::string copies;
    auto value = [&](const char* type, const std::string& name, const std::string& source) {
        if (!flat || slots <= 0)
            return "(" + source + ")";
        --slots;
        out.vertex += std::string("flat out ") + type + " " + name + ";\n";
        out.fragment += std::string("flat in ") + type + " " + name + ";\n";
        copies += "    " + name + " = " + source + ";\n";
        return name;
    };
    auto define = [&](const char* name, const std::string& text) {
        out.fragment += std::string("#define ") + name + " " + text + "\n";
    };
    define("STATE_COLOUR", whiteColour ? "vec4(1.0)" : value("vec4", "fStateColour", "stateColor"));
    // An unlit program has the names all the same (its lighting code is compiled, then dropped).
    define("EMISSIVE", lighting && !blackEmissive ? value("vec3", "fEmissive", "materialEmissive.rgb") : "vec3(0.0)");
    define("MATERIAL_DIFFUSE", lighting ? value("vec4", "fMaterialDiffuse", "materialDiffuse") : "vec4(0.0)");
    const bool shiny = lighting && specular;
    define("MATERIAL_SPECULAR", shiny ? value("vec3", "fMaterialSpecular", "materialSpecular.rgb") : "vec3(0.0)");
    define("SHININESS", shiny ? value("float", "fShininess", "materialShininess") : "0.0");
    define("CAMERA", shiny ? value("vec3", "fCamera", "cameraLocation") : "vec3(0.0)");
    if (lighting) {
        for (int i = 0; i < lightCount; ++i) {
            const int type = lightTypes[i];
            const std::string at = std::to_string(i), index = "[" + at + "]";
            const bool lit = type != Light::LT_AMBIENT, placed = type == Light::LT_POINT || type == Light::LT_SPOT;
            const bool aimed = type == Light::LT_DIRECTIONAL || type == Light::LT_SPOT;
            const std::string arguments[] = {
                blackAmbient & (1u << i) ? "vec3(0.0)"
                                         : value("vec3", "fAmbient" + at, "lightAmbient" + index + ".rgb * materialAmbient.rgb"),
                !lit                        ? "vec3(0.0)"
                : whiteDiffuse & (1u << i) ? "vec3(1.0)"
                                           : value("vec3", "fDiffuse" + at, "lightDiffuse" + index + ".rgb"),
                aimed ? value("vec3", "fDirection" + at, "lightDirection" + index) : "vec3(0.0)",
                placed ? value("vec3", "fLocation" + at, "lightLocation" + index) : "vec3(0.0)",
                placed ? value("vec3", "fAttenuation" + at, "lightAttenuation" + index) : "vec3(0.0)",
                type == Light::LT_SPOT ? value("float", "fSpotCos" + at, "lightSpotCos" + index) : "0.0",
                type == Light::LT_SPOT ? value("float", "fSpotExponent" + at, "lightSpotExponent" + index) : "0.0",
                lit && specular ? value("vec3", "fSpecular" + at, "lightSpecular" + index + ".rgb") : "vec3(0.0)",
            };
            out.lights += "    colour += Light(" + std::to_string(type);
            for (const std::string& argument : arguments)
                out.lights += ", " + argument;
            out.lights += ", n);\n";
        }
    }
    out.vertex += "void PassFlatValues()\n{\n" + copies + "}\n";
    return out;
}

// The text with the line that holds `marker` replaced by `lines`.
std::string ReplaceLine(std::string text, const char* marker, const std::string& lines)
{
    const size_t at = text.find(marker);
    const size_t start = text.rfind('\n', at) + 1, end = text.find('\n', at) + 1;
    return text.replace(start, end - start, lines);
}

// The apply modes a caster's cut-out depends on.
constexpr int kApplyReplace = 0, kApplyDecal = 1;

const GLenum kCompare[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
const GLenum kStencilOp[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT};
const GLenum kSrcBlend[] = {GL_ZERO, GL_ONE, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
                            GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA};
const GLenum kDstBlend[] = {GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
                            GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA};

// The loaded values are range-checked by the stream; states made by code are clamped here.
template <size_t N>
GLenum Pick(const GLenum (&table)[N], int value)
{
    return table[std::clamp(value, 0, int(N) - 1)];
}

// A texture's filter, mip-map, wrap s and wrap t settings, in this order.
using Sampling = std::array<int32_t, 4>;

Sampling SamplingOf(const Texture& texture)
{
    return {texture.Filter, texture.Mipmap, texture.WrapS, texture.WrapT};
}

// Binds the GL texture on the active unit to give it the sampling, then unbinds it.
void ApplySampling(GLuint id, const Sampling& sampling)
{
    const auto [filter, mipmap, wrapS, wrapT] = sampling;
    const bool linear = filter != 0;
    GLint minFilter = linear ? GL_LINEAR : GL_NEAREST;
    switch (mipmap) {
    case 0: break;
    case 1: minFilter = GL_NEAREST; break;
    case 2: minFilter = GL_LINEAR; break;
    case 3: minFilter = GL_NEAREST_MIPMAP_NEAREST; break;
    case 4: minFilter = GL_LINEAR_MIPMAP_NEAREST; break;
    default: minFilter = GL_LINEAR_MIPMAP_LINEAR; break;
    }
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapS ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapT ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
}

template <class T>
const T& StateOf(const Geometry& geometry, GlobalState::StateType type)
{
    static const T defaults;
    const GlobalState* state = geometry.GetState(type);
    return state ? static_cast<const T&>(*state) : defaults;
}

} // namespace

struct SceneRenderer::Uniforms {
    GLint model, normalRotation, view, projection, cameraLocation;
    GLint lightAmbient, lightDiffuse, lightSpecular, lightLocation, lightDirection, lightAttenuation, lightSpotCos,
        lightSpotExponent;
    GLint materialEmissive, materialAmbient, materialDiffuse, materialSpecular, materialShininess;
    GLint stateColor, image, applyMode, blendColor;
    GLint fogMode, fogColor, fogParameters, alphaTest, alphaReference;
    GLint shadowMatrix, shadowMap, shadowColour, shadowBias;
};

struct SceneRenderer::Program {
    GLuint id = 0;
    Uniforms uniforms;
    // The frame whose camera the program's uniforms hold.
    unsigned frame = 0;
};

SceneRenderer::SceneRenderer(GlRenderer& renderer, ResourceReader reader)
    : mRenderer(renderer), mReader(std::move(reader))
{
}

std::unique_ptr<SceneRenderer> SceneRenderer::Create(GlRenderer& renderer, ResourceReader reader)
{
    std::unique_ptr<SceneRenderer> scene(new SceneRenderer(renderer, std::move(reader)));
    if (!scene->Init()) {
        return nullptr;
    }
    return scene;
}

bool SceneRenderer::Init()
{
    // The inputs a program may have beside those of the vertex program's own outputs (world
    // position, normal, eye distance and eight uv sets, a slot each), one kept spare.
    GLint inputs = 0, outputs = 0;
    glGetIntegerv(GL_MAX_FRAGMENT_INPUT_COMPONENTS, &inputs);
    glGetIntegerv(GL_MAX_VERTEX_OUTPUT_COMPONENTS, &outputs);
    mFlatSlots = std::max(0, std::min(inputs, outputs - 4) / 4 - 11 - 1);
    // The plainest program proves that the shader builds at all.
    if (!ProgramFor(ProgramKey{}))
        return false;
    glGenVertexArrays(1, &mVertexArray);
    glGenBuffers(2 + kMaxTextureUnits, mBuffers);
    glGenBuffers(1, &mIndexBuffer);

    mWhiteTexture = MakeWhiteGlTexture();
    if (glGetError() != GL_NO_ERROR) {
        LogError("could not set up the scene renderer");
        return false;
    }
    mShadows = ShadowMapPass::Create(mRenderer.GetMaxTextureSize());
    mLines = LinePass::Create();
    return mShadows != nullptr && mLines != nullptr;
}

SceneRenderer::ProgramKey SceneRenderer::KeyFor(const Geometry& geometry, const Effect* effect) const
{
    ProgramKey key;
    // A geometry under lights is lit even when they are all off (it is then dark); one without
    // lights shows its colours as they are.
    key.lighting = !geometry.GetLights().empty();
    const auto& material = StateOf<MaterialState>(geometry, GlobalState::MATERIAL);
    for (const Light* light : geometry.GetLights()) {
        if (!light || !light->On || key.lightCount == kMaxLights) {
            continue;
        }
        // A type outside the known ones was drawn as a point light.
        const int type = light->GetLightType();
        // The product the vertex program passes, in the same float arithmetic.
        const ColorRGBA& a = light->Ambient;
        if (!mGeneralPrograms && a.r * material.Ambient.r == 0.0f &&
            a.g * material.Ambient.g == 0.0f && a.b * material.Ambient.b == 0.0f)
            key.blackAmbient |= uint8_t(1u << key.lightCount);
        const ColorRGBA& d = light->Diffuse;
        if (!mGeneralPrograms && d.r == 1.0f && d.g == 1.0f && d.b == 1.0f)
            key.whiteDiffuse |= uint8_t(1u << key.lightCount);
        key.lightTypes[key.lightCount++] = uint8_t(type >= 0 && type < Light::LT_QUANTITY ? type : Light::LT_POINT);
    }
    const ColorRGBA& colour = StateOf<ColorState>(geometry, GlobalState::COLOR).Color;
    key.whiteColour = !mGeneralPrograms && colour.r == 1.0f && colour.g == 1.0f && colour.b == 1.0f && colour.a == 1.0f;
    key.blackEmissive = !mGeneralPrograms && key.lighting && material.Emissive.r == 0.0f && material.Emissive.g == 0.0f &&
                        material.Emissive.b == 0.0f;
    key.textureCount = effect ? std::min(effect->GetTextureQuantity(), GetTextureUnitCount()) : 0;
    for (int unit = 0; unit < key.textureCount; ++unit) {
        // As BindTextures gives the uniform: a slot without a texture modulates with white. Replace,
        // decal and modulate are built in; blend and add stay read from the uniform, since with
        // those built in the compiler folds some of their arithmetic differently (an add after a
        // blend moves a pixel by one now and then).
        const Texture* texture = effect->GetTexture(unit);
        const int mode = texture ? std::clamp(int(texture->Apply), 0, 4) : 2;
        key.applyModes[unit] = !mGeneralPrograms && mode <= 2 ? uint8_t(mode) : ProgramKey::kApplyModeUniform;
    }
    key.fog = StateOf<FogState>(geometry, GlobalState::FOG).Enabled;
    key.shadow = mReceiving && StateOf<ShadowState>(geometry, GlobalState::SHADOW).Receive;
    // A black specular colour adds exactly nothing, unless the highlight's power is 0 (pow(0, 0)
    // is not defined): only then is the term computed for it.
    key.specular = mGeneralPrograms || material.Specular.r != 0.0f || material.Specular.g != 0.0f ||
                   material.Specular.b != 0.0f || !(material.Shininess > 0.0f);
    key.alphaTest = mGeneralPrograms || StateOf<AlphaState>(geometry, GlobalState::ALPHA).TestEnabled;
    key.flat = !mGeneralPrograms;
    return key;
}

SceneRenderer::Program* SceneRenderer::ProgramFor(const ProgramKey& key)
{
    const auto packed = key.Packed();
    auto found = mPrograms.find(packed);
    if (found != mPrograms.end()) {
        return found->second->id ? found->second.get() : nullptr;
    }
    // A program that does not build is remembered as one without a GL program, so it is logged once.
    auto made = std::make_unique<Program>();
    Program* program = made.get();
    mPrograms.emplace(packed, std::move(made));
    std::string modes;
    for (int i = 0; i < kMaxTextureUnits; ++i)
        modes += (i ? ", " : "") + std::to_string(i < key.textureCount ? key.applyModes[i] : 0);
    const FlatValues flat = MakeFlatValues(key.flat, mFlatSlots, key.lighting, key.lightCount, key.lightTypes, key.specular,
                                           key.whiteColour, key.blackEmissive, key.blackAmbient, key.whiteDiffuse);
    std::string fragment = std::string("#version 330 core\n") + "#define LIGHTING " + std::to_string(key.lighting) +
                           "\n#define TEXTURE_COUNT " + std::to_string(key.textureCount) + "\n#define APPLY_MODES " +
                           modes + "\n#define FOG " + std::to_string(key.fog) + "\n#define SHADOW " +
                           std::to_string(key.shadow) + "\n#define SPECULAR " + std::to_string(key.specular) +
                           "\n#define ALPHA_TEST " + std::to_string(key.alphaTest) + "\n" +
                           std::strchr(kFragmentShader, '\n') + kGlslPassesFunction;
    fragment = ReplaceLine(ReplaceLine(ReplaceLine(fragment, "// DRAW UNIFORMS", kDrawUniforms), "// FLAT VALUES", flat.fragment),
                           "// LIGHTS", flat.lights);
    const std::string vertex =
        ReplaceLine(ReplaceLine(kVertexShader, "// DRAW UNIFORMS", kDrawUniforms), "// FLAT VALUES", flat.vertex);
    const GLuint id = BuildGlProgram(vertex.c_str(), fragment.c_str(), "scene");
    if (!id)
        return nullptr;
    program->id = id;
    Uniforms& u = program->uniforms;
    auto at = [id](const char* name) { return glGetUniformLocation(id, name); };
    u.model = at("model");
    u.normalRotation = at("normalRotation");
    u.view = at("view");
    u.projection = at("projection");
    u.cameraLocation = at("cameraLocation");
    u.lightAmbient = at("lightAmbient");
    u.lightDiffuse = at("lightDiffuse");
    u.lightSpecular = at("lightSpecular");
    u.lightLocation = at("lightLocation");
    u.lightDirection = at("lightDirection");
    u.lightAttenuation = at("lightAttenuation");
    u.lightSpotCos = at("lightSpotCos");
    u.lightSpotExponent = at("lightSpotExponent");
    u.materialEmissive = at("materialEmissive");
    u.materialAmbient = at("materialAmbient");
    u.materialDiffuse = at("materialDiffuse");
    u.materialSpecular = at("materialSpecular");
    u.materialShininess = at("materialShininess");
    u.stateColor = at("stateColor");
    u.image = at("image");
    u.applyMode = at("applyMode");
    u.blendColor = at("blendColor");
    u.fogMode = at("fogMode");
    u.fogColor = at("fogColor");
    u.fogParameters = at("fogParameters");
    u.alphaTest = at("alphaTest");
    u.alphaReference = at("alphaReference");
    u.shadowMatrix = at("shadowMatrix");
    u.shadowMap = at("shadowMap");
    u.shadowColour = at("shadowColour");
    u.shadowBias = at("shadowBias");

    glUseProgram(id);
    const GLint units[kMaxTextureUnits] = {0, 1, 2, 3, 4, 5, 6, 7};
    glUniform1iv(u.image, kMaxTextureUnits, units);
    glUniform1i(u.shadowMap, kShadeUnit);
    return program;
}

bool SceneRenderer::UseProgram(const ProgramKey& key)
{
    Program* program = ProgramFor(key);
    if (!program)
        return false;
    // Other drawing between two draws may have changed the program.
    glUseProgram(program->id);
    Uniforms& u = program->uniforms;
    mUniforms = &u;
    if (program->frame != mFrame.number) {
        glUniformMatrix4fv(u.view, 1, GL_FALSE, mFrame.view);
        glUniformMatrix4fv(u.projection, 1, GL_FALSE, mFrame.projection);
        glUniform3f(u.cameraLocation, mFrame.eye[0], mFrame.eye[1], mFrame.eye[2]);
        program->frame = mFrame.number;
    }
    return true;
}

SceneRenderer::~SceneRenderer()
{
    mTextures.clear();
    mShadows.reset();
    mLines.reset();
    if (mWhiteTexture)
        glDeleteTextures(1, &mWhiteTexture);
    if (mIndexBuffer)
        glDeleteBuffers(1, &mIndexBuffer);
    if (mBuffers[0])
        glDeleteBuffers(2 + kMaxTextureUnits, mBuffers);
    if (mVertexArray)
        glDeleteVertexArrays(1, &mVertexArray);
    for (const auto& [key, program] : mPrograms) {
        if (program->id)
            glDeleteProgram(program->id);
    }
}

int SceneRenderer::GetTextureUnitCount() const
{
    return std::min(mRenderer.GetTextureUnitCount(), kMaxTextureUnits);
}

bool SceneRenderer::DrawScene(Spatial* scene, Spatial* background)
{
    if (!mspCamera || !scene) {
        return false;
    }
    // Each program takes the camera when it is first used in this frame.
    mspCamera->GetViewMatrix(mFrame.view);
    mspCamera->GetProjectionMatrix(mFrame.projection);
    const Vector3 eye = mspCamera->GetLocation();
    mFrame.eye[0] = eye.x;
    mFrame.eye[1] = eye.y;
    mFrame.eye[2] = eye.z;
    // Zero is the number of no frame.
    mFrame.number = mFrame.number == ~0u ? 1 : mFrame.number + 1;
    RenderShadowMaps(*scene);
    mpBackground = background;
    DrawSpatial(*scene, nullptr);
    FlushBatches();
    DrawBackground();
    // Leave the GL as the low layer's draws expect it.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_CULL_FACE);
    glDisable(GL_STENCIL_TEST);
    glStencilMask(0xFF);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glActiveTexture(GL_TEXTURE0);
    return true;
}

namespace {

// The stencil bit that tells where the scene drew before its background.
constexpr GLuint kSceneDrawnBit = 0x80;

} // namespace

void SceneRenderer::DrawBackground()
{
    if (!mpBackground)
        return;
    FlushBatches();
    Spatial* background = mpBackground;
    mpBackground = nullptr;
    // The background is its own scene: it takes no shade from the part of the scene being drawn.
    const ShadowMapPass::Shade* receiving = mReceiving;
    mReceiving = nullptr;
    mDrawingBackground = true;
    DrawSpatial(*background, nullptr);
    FlushBatches();
    mDrawingBackground = false;
    mReceiving = receiving;
    // The rest of the scene finds the stencil as it was: the marks go again.
    GLint clearValue = 0;
    glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &clearValue);
    glStencilMask(kSceneDrawnBit);
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    glClearStencil(clearValue);
    glStencilMask(0xFF);
}

void SceneRenderer::ApplyBackgroundStencil()
{
    if (mCasting)
        return;
    if (mpBackground) {
        // Opaque geometry before the background: wherever a pixel of it is written, the bit is set.
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_ALWAYS, GLint(kSceneDrawnBit), kSceneDrawnBit);
        glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        glStencilMask(kSceneDrawnBit);
    } else if (mDrawingBackground) {
        // Painted in its own order where the bit is clear, as on an empty frame.
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_EQUAL, 0, kSceneDrawnBit);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        glStencilMask(0);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
    }
}

void SceneRenderer::DrawSpatial(Spatial& spatial, Effect* inherited)
{
    if (spatial.IsCulled()) {
        return;
    }
    // An effect on a node textures the geometry below it that has none of its own; a shadow map
    // is not a texturing effect: it shades what lies below it.
    Effect* effect = inherited;
    const ShadowMapPass::Shade* outerShade = mReceiving;
    bool textured = false, shaded = false;
    for (int i = 0; i < spatial.GetEffectQuantity(); ++i) {
        Effect* candidate = spatial.GetEffect(i);
        if (!candidate) {
            continue;
        }
        if (ShadowMapEffect* shadow = DynamicCast<ShadowMapEffect>(candidate)) {
            if (!shaded && !mCasting)
                mReceiving = mShadows->GetShade(shadow);
            shaded = true;
        } else if (!textured) {
            effect = candidate;
            textured = true;
        }
    }
    if (Node* node = DynamicCast<Node>(&spatial)) {
        for (int i = 0; i < node->GetQuantity(); ++i) {
            if (Spatial* child = node->GetChild(i)) {
                DrawSpatial(*child, effect);
            }
        }
    } else if (SlicedMesh* sliced = DynamicCast<SlicedMesh>(&spatial)) {
        // The view draws the slices its camera may see; a shade map needs every slice that casts,
        // in view or not.
        if (!mCasting && !mDrawEverything) {
            sliced->UpdateVisibility(*mspCamera);
            Enqueue(*sliced, effect);
        } else if (!mCasting || StateOf<ShadowState>(*sliced, GlobalState::SHADOW).Enabled) {
            const bool whole = sliced->IsCompletelyVisible();
            sliced->SetCompletelyVisible(true);
            Enqueue(*sliced, effect);
            sliced->SetCompletelyVisible(whole);
        }
    } else if (TriMesh* mesh = DynamicCast<TriMesh>(&spatial)) {
        // What lies wholly outside the view, or casts only where nothing in view reads the shade
        // map, is not drawn. A skinned mesh is placed by its bones, not by its bound.
        const bool bounded = !DynamicCast<SkinningShader>(effect) && !mDrawEverything;
        if (!mCasting) {
            if (!bounded || mspCamera->MaySee(mesh->GetWorldBound()))
                Enqueue(*mesh, effect);
        } else if (StateOf<ShadowState>(*mesh, GlobalState::SHADOW).Enabled &&
                   (!bounded || mShadows->MayCast(mesh->GetWorldBound()))) {
            Enqueue(*mesh, effect);
        }
    } else if (Polyline* line = DynamicCast<Polyline>(&spatial)) {
        // Lines cast no shadow.
        if (!mCasting) {
            FlushBatches();
            DrawBackground();
            mLines->Draw(*line, mFrame.view, mFrame.projection);
            ++mCounts.draws;
        }
    }
    mReceiving = outerShade;
}

namespace {

// The world transformation as a model matrix (column-major) and the rotation of the normals.
void ModelOf(const Transformation& world, float model[16], float rotation[9])
{
    const Matrix3& r = world.GetRotate();
    const float s = world.GetScale();
    const Vector3& t = world.GetTranslate();
    const float columns[16] = {r(0, 0) * s, r(1, 0) * s, r(2, 0) * s, 0, r(0, 1) * s, r(1, 1) * s, r(2, 1) * s, 0,
                               r(0, 2) * s, r(1, 2) * s, r(2, 2) * s, 0, t.x, t.y, t.z, 1};
    const float turn[9] = {r(0, 0), r(1, 0), r(2, 0), r(0, 1), r(1, 1), r(2, 1), r(0, 2), r(1, 2), r(2, 2)};
    std::copy(std::begin(columns), std::end(columns), model);
    std::copy(std::begin(turn), std::end(turn), rotation);
}

// Whether the geometry's pixels do not depend on the order it is drawn in among other such
// geometries (but where two reach exactly the same depth): opaque, depth-tested and depth-written,
// no stencil.
bool OrderFree(const Geometry& geometry)
{
    const auto& alpha = StateOf<AlphaState>(geometry, GlobalState::ALPHA);
    const auto& depth = StateOf<ZBufferState>(geometry, GlobalState::ZBUFFER);
    const bool nearest = depth.Compare == GlobalState::CF_LESS || depth.Compare == GlobalState::CF_LEQUAL;
    return !alpha.BlendEnabled && depth.Enabled && depth.Writable && nearest &&
           !StateOf<StencilBufferState>(geometry, GlobalState::STENCIL).Enabled;
}

} // namespace

bool SceneRenderer::SameDraw(const Batch& batch, const TriMesh& mesh, const Effect* effect) const
{
    const TriMesh& first = *batch.mesh;
    if (batch.effect != effect || batch.receiving != mReceiving || first.GetVertices() != mesh.GetVertices() ||
        first.GetNormals() != mesh.GetNormals() || first.GetIndices() != mesh.GetIndices() ||
        first.GetTriangleQuantity() != mesh.GetTriangleQuantity() || first.GetLights() != mesh.GetLights())
        return false;
    for (int type = 0; type < GlobalState::MAX_STATE; ++type) {
        const auto kind = GlobalState::StateType(type);
        if (first.GetState(kind) != mesh.GetState(kind))
            return false;
    }
    return true;
}

void SceneRenderer::Enqueue(TriMesh& mesh, Effect* effect)
{
    // Copies of one mesh (its arrays, effect, states and lights the same) are drawn by one call,
    // each by its own model matrix. Only plain meshes placed by their world transformation are.
    // The first draw that is not opaque draws over the background: it is drawn before it.
    if (mpBackground && !mCasting && !OrderFree(mesh))
        DrawBackground();
    const Vector3Array* vertices = mesh.GetVertices();
    const bool batchable = mesh.IsExactly(TriMesh::TYPE) && mesh.GetIndices() && vertices &&
                           vertices->GetQuantity() > 0 && mesh.GetTriangleQuantity() > 0 &&
                           !DynamicCast<SkinningShader>(effect);
    if (!batchable) {
        FlushBatches();
        if (mCasting)
            DrawCaster(mesh, effect, nullptr, 1);
        else
            Draw(mesh, effect);
        return;
    }
    float model[16], rotation[9];
    ModelOf(mesh.GetWorld(), model, rotation);
    // A depth map is the nearest depth whatever the order; in the colour pass an opaque copy may
    // join an earlier batch over opaque ones only, and any other only the last batch.
    const bool free = mCasting || OrderFree(mesh);
    Batch* joined = nullptr;
    for (size_t i = mOpenBatches; i-- > 0;) {
        Batch& batch = mBatches[i];
        if (SameDraw(batch, mesh, effect)) {
            if (i + 1 == mOpenBatches || (free && batch.orderFree))
                joined = &batch;
            break;
        }
        if (!free || !batch.orderFree)
            break;
    }
    if (!joined) {
        if (mOpenBatches == kMaxOpenBatches)
            FlushBatches();
        if (mBatches.size() == mOpenBatches)
            mBatches.emplace_back();
        joined = &mBatches[mOpenBatches++];
        joined->mesh = &mesh;
        joined->effect = effect;
        joined->receiving = mReceiving;
        joined->orderFree = free;
        joined->count = 0;
        joined->models.clear();
        joined->rotations.clear();
    }
    joined->models.insert(joined->models.end(), model, model + 16);
    joined->rotations.insert(joined->rotations.end(), rotation, rotation + 9);
    ++joined->count;
}

void SceneRenderer::FlushBatches()
{
    const ShadowMapPass::Shade* receiving = mReceiving;
    for (size_t i = 0; i < mOpenBatches; ++i) {
        Batch& batch = mBatches[i];
        mReceiving = batch.receiving;
        if (mCasting)
            DrawCaster(*batch.mesh, batch.effect, batch.models.data(), batch.count);
        else
            DrawInstances(*batch.mesh, batch.effect, batch.models.data(), batch.rotations.data(), batch.count);
        batch.mesh = nullptr;
        batch.effect = nullptr;
    }
    mOpenBatches = 0;
    mReceiving = receiving;
}

bool SceneRenderer::UploadGeometry(TriMesh& mesh, Effect* effect, bool withNormals, float model[16], float rotation[9])
{
    const Vector3Array* vertices = mesh.GetVertices();
    if (!vertices || vertices->GetQuantity() == 0 || mesh.GetTriangleQuantity() <= 0) {
        return false;
    }
    const int vertexCount = vertices->GetQuantity();
    const Vector3Array* normalArray = withNormals ? mesh.GetNormals() : nullptr;
    const std::vector<Vector3>* normals =
        normalArray && normalArray->GetQuantity() == vertexCount ? &normalArray->GetData() : nullptr;
    const Vector3* positionData = vertices->GetData().data();
    const Vector3* normalData = normals ? normals->data() : nullptr;
    Transformation world = mesh.GetWorld();
    // Skinning runs here on the CPU in plain float arithmetic, so a skinned frame is the same on
    // every GPU; the placed vertices are already in world coordinates.
    if (const SkinningShader* skin = DynamicCast<SkinningShader>(effect)) {
        skin->Deform(world, vertices->GetData(), normals, mSkinnedVertices, normals ? &mSkinnedNormals : nullptr);
        positionData = mSkinnedVertices.data();
        normalData = normals ? mSkinnedNormals.data() : nullptr;
        world = Transformation();
    }

    ModelOf(world, model, rotation);

    glBindVertexArray(mVertexArray);
    static_assert(sizeof(Vector3) == 3 * sizeof(float) && sizeof(Vector2) == 2 * sizeof(float));
    glBindBuffer(GL_ARRAY_BUFFER, mBuffers[0]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertexCount * sizeof(Vector3)), positionData, GL_STREAM_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    if (normalData) {
        glBindBuffer(GL_ARRAY_BUFFER, mBuffers[1]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertexCount * sizeof(Vector3)), normalData, GL_STREAM_DRAW);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(1);
    } else {
        glDisableVertexAttribArray(1);
        glVertexAttrib3f(1, 0, 0, 1);
    }

    // The mesh's triangle query, not its index array: a sliced mesh answers only its visible
    // slices. Only the indices inside the vertices are drawn: a mesh made by code is not checked
    // by a stream's link step.
    const int triangles = mesh.GetTriangleQuantity();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mIndexBuffer);
    // A plain mesh whose indices all lie inside its vertices (the usual case) is drawn from its
    // index array as it stands: the same triangles in the same order.
    if (mesh.IsExactly(TriMesh::TYPE) && mesh.GetIndices()) {
        const int32_t* indices = mesh.GetIndices()->GetData().data();
        const size_t count = 3 * size_t(triangles);
        bool inside = true;
        for (size_t i = 0; i < count; ++i)
            inside &= uint32_t(indices[i]) < uint32_t(vertexCount);
        if (inside) {
            static_assert(sizeof(int32_t) == sizeof(unsigned));
            mIndexCount = int(count);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(count * sizeof(unsigned)), indices, GL_STREAM_DRAW);
            return true;
        }
    }
    mIndices.clear();
    for (int i = 0; i < triangles; ++i) {
        int a = -1, b = -1, c = -1;
        if (mesh.GetTriangle(i, a, b, c) && a >= 0 && b >= 0 && c >= 0 && a < vertexCount && b < vertexCount &&
            c < vertexCount) {
            mIndices.push_back(unsigned(a));
            mIndices.push_back(unsigned(b));
            mIndices.push_back(unsigned(c));
        }
    }
    mIndexCount = int(mIndices.size());
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mIndices.size() * sizeof(unsigned)), mIndices.data(), GL_STREAM_DRAW);
    return true;
}

void SceneRenderer::Draw(TriMesh& mesh, Effect* effect)
{
    DrawInstances(mesh, effect, nullptr, nullptr, 1);
}

void SceneRenderer::DrawInstances(TriMesh& mesh, Effect* effect, const float* models, const float* rotations, int count)
{
    float model[16], rotation[9];
    if (!UploadGeometry(mesh, effect, true, model, rotation)) {
        return;
    }
    const int vertexCount = mesh.GetVertices()->GetQuantity();
    if (!UseProgram(KeyFor(mesh, effect)))
        return;
    Uniforms& u = *mUniforms;

    const int textureCount = BindTextures(effect);
    const Vector2Array* sets[kMaxTextureUnits] = {};
    for (int unit = 0; unit < kMaxTextureUnits; ++unit) {
        const Vector2Array* uv = unit < textureCount && effect ? effect->GetUV(unit) : nullptr;
        // A texture without a uv set of its own reads the first one.
        if (!uv && unit < textureCount && effect)
            uv = effect->GetUV(0);
        sets[unit] = uv;
        // Units that read one uv set share its upload.
        UploadUv(unit, uv, vertexCount, int(std::find(sets, sets + unit, uv) - sets));
    }

    ApplyStates(mesh);
    ApplyBackgroundStencil();
    ApplyLights(mesh);
    ApplyShadow(mesh);
    for (int first = 0; first < count; first += kMaxInstances) {
        const int n = std::min(count - first, kMaxInstances);
        glUniformMatrix4fv(u.model, n, GL_FALSE, models ? models + 16 * first : model);
        glUniformMatrix3fv(u.normalRotation, n, GL_FALSE, rotations ? rotations + 9 * first : rotation);
        if (n == 1)
            glDrawElements(GL_TRIANGLES, GLsizei(mIndexCount), GL_UNSIGNED_INT, nullptr);
        else
            glDrawElementsInstanced(GL_TRIANGLES, GLsizei(mIndexCount), GL_UNSIGNED_INT, nullptr, n);
        ++mCounts.draws;
        mCounts.triangles += long(n) * (mIndexCount / 3);
    }
}

void SceneRenderer::RenderShadowMaps(Spatial& scene)
{
    mShadows->NewFrame();
    mShadowCasters.clear();
    mShadows->Collect(scene, mShadowCasters);
    for (const ShadowMapPass::Caster& caster : mShadowCasters) {
        if (mShadows->Begin(*caster.effect, *caster.spatial, *mspCamera)) {
            mCasting = true;
            DrawSpatial(*caster.spatial, nullptr);
            FlushBatches();
            mCasting = false;
            mShadows->End();
        }
    }
}

void SceneRenderer::UploadUv(int unit, const Vector2Array* uv, int vertexCount, int sharedUnit)
{
    const GLuint location = GLuint(2 + unit);
    if (uv && uv->GetQuantity() == vertexCount) {
        const bool shared = sharedUnit >= 0 && sharedUnit < unit;
        glBindBuffer(GL_ARRAY_BUFFER, mBuffers[2 + (shared ? sharedUnit : unit)]);
        if (!shared)
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertexCount * sizeof(Vector2)), uv->GetData().data(), GL_STREAM_DRAW);
        glVertexAttribPointer(location, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(location);
    } else {
        glDisableVertexAttribArray(location);
        glVertexAttrib2f(location, 0, 0);
    }
}

void SceneRenderer::DrawCaster(TriMesh& mesh, Effect* effect, const float* models, int count)
{
    // The depth program reads positions only: no normals are turned or uploaded for it.
    float model[16], rotation[9];
    if (!UploadGeometry(mesh, effect, false, model, rotation)) {
        return;
    }
    for (int unit = 1; unit < kMaxTextureUnits; ++unit) {
        UploadUv(unit, nullptr, 0);
    }
    // A cut-out (a geometry with the alpha test on) casts the shape its first texture leaves: the
    // alpha tested is the colour pass's, from the material and colour, and the texel unless the
    // texture is a decal.
    ShadowMapPass::CutOut cut;
    const auto& alpha = StateOf<AlphaState>(mesh, GlobalState::ALPHA);
    Texture* texture = alpha.TestEnabled && effect ? effect->GetTexture(0) : nullptr;
    const GlTexture* image = texture ? GetGlTexture(*texture) : nullptr;
    if (alpha.TestEnabled) {
        const float material = mesh.GetLights().empty() ? 1.0f
                                                        : StateOf<MaterialState>(mesh, GlobalState::MATERIAL).Diffuse.a;
        cut.test = 1 + std::clamp(int(alpha.Test), 0, 7);
        cut.reference = alpha.Reference;
        cut.scale = texture && texture->Apply == kApplyReplace
                        ? 1.0f
                        : material * StateOf<ColorState>(mesh, GlobalState::COLOR).Color.a;
        cut.useTexel = image && texture->Apply != kApplyDecal;
    }
    if (cut.useTexel) {
        UploadUv(0, effect->GetUV(0), mesh.GetVertices()->GetQuantity());
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, image->GetId());
    } else {
        UploadUv(0, nullptr, 0);
    }
    for (int first = 0; first < count; first += kMaxInstances) {
        const int n = std::min(count - first, kMaxInstances);
        mShadows->SetCaster(models ? models + 16 * first : model, n, cut);
        if (n == 1)
            glDrawElements(GL_TRIANGLES, GLsizei(mIndexCount), GL_UNSIGNED_INT, nullptr);
        else
            glDrawElementsInstanced(GL_TRIANGLES, GLsizei(mIndexCount), GL_UNSIGNED_INT, nullptr, n);
        ++mCounts.shadowDraws;
        mCounts.shadowTriangles += long(n) * (mIndexCount / 3);
    }
}

void SceneRenderer::ApplyShadow(const Geometry& geometry)
{
    Uniforms& u = *mUniforms;
    const ShadowMapPass::Shade* shade =
        StateOf<ShadowState>(geometry, GlobalState::SHADOW).Receive ? mReceiving : nullptr;
    if (!shade) {
        return;
    }
    glUniformMatrix4fv(u.shadowMatrix, 1, GL_FALSE, shade->matrix);
    glUniform3f(u.shadowColour, shade->colour.r, shade->colour.g, shade->colour.b);
    glUniform1f(u.shadowBias, shade->bias);
    glActiveTexture(GLenum(GL_TEXTURE0 + kShadeUnit));
    glBindTexture(GL_TEXTURE_2D, shade->texture);
    glActiveTexture(GL_TEXTURE0);
}

void SceneRenderer::Bind(Spatial* scene)
{
    mTextureManager.Bind(scene);
    mShadows->BindAll(scene);
}

int SceneRenderer::BindTextures(Effect* effect)
{
    Uniforms& u = *mUniforms;
    int count = 0;
    GLint modes[kMaxTextureUnits] = {};
    float blend[4 * kMaxTextureUnits] = {};
    const int units = GetTextureUnitCount();
    if (effect) {
        count = std::min(effect->GetTextureQuantity(), units);
    }
    // Had before any binding: making a texture, or giving it changed sampling, binds it on the
    // active unit.
    const GlTexture* made[kMaxTextureUnits] = {};
    for (int unit = 0; unit < count; ++unit) {
        Texture* texture = effect->GetTexture(unit);
        made[unit] = texture ? GetGlTexture(*texture) : nullptr;
    }
    for (int unit = 0; unit < count; ++unit) {
        Texture* texture = effect->GetTexture(unit);
        const GlTexture* gl = made[unit];
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_2D, gl ? gl->GetId() : mWhiteTexture);
        // A slot without an image draws as white under its apply mode.
        modes[unit] = texture ? std::clamp(int(texture->Apply), 0, 4) : 2;
        if (texture) {
            blend[4 * unit + 0] = texture->BlendColor.r;
            blend[4 * unit + 1] = texture->BlendColor.g;
            blend[4 * unit + 2] = texture->BlendColor.b;
            blend[4 * unit + 3] = texture->BlendColor.a;
        }
    }
    for (int unit = count; unit < kMaxTextureUnits; ++unit) {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_2D, mWhiteTexture);
    }
    glActiveTexture(GL_TEXTURE0);
    glUniform1iv(u.applyMode, kMaxTextureUnits, modes);
    glUniform4fv(u.blendColor, kMaxTextureUnits, blend);
    return count;
}

void SceneRenderer::ApplyStates(const Geometry& geometry)
{
    Uniforms& u = *mUniforms;
    const auto& alpha = StateOf<AlphaState>(geometry, GlobalState::ALPHA);
    if (alpha.BlendEnabled) {
        glEnable(GL_BLEND);
        glBlendFunc(Pick(kSrcBlend, alpha.SrcBlend), Pick(kDstBlend, alpha.DstBlend));
    } else {
        glDisable(GL_BLEND);
    }
    glUniform1i(u.alphaTest, alpha.TestEnabled ? 1 + std::clamp(int(alpha.Test), 0, 7) : 0);
    glUniform1f(u.alphaReference, alpha.Reference);

    const ColorRGBA& colour = StateOf<ColorState>(geometry, GlobalState::COLOR).Color;
    glUniform4f(u.stateColor, colour.r, colour.g, colour.b, colour.a);

    const auto& cull = StateOf<CullState>(geometry, GlobalState::CULL);
    if (cull.Enabled) {
        glEnable(GL_CULL_FACE);
        glFrontFace(cull.FrontFace == CullState::FT_CW ? GL_CW : GL_CCW);
        glCullFace(cull.CullFace == CullState::CT_FRONT ? GL_FRONT : GL_BACK);
    } else {
        glDisable(GL_CULL_FACE);
    }

    const auto& fog = StateOf<FogState>(geometry, GlobalState::FOG);
    glUniform1i(u.fogMode, fog.Enabled ? 1 + std::clamp(int(fog.DensityFunction), 0, 2) : 0);
    glUniform4f(u.fogColor, fog.Color.r, fog.Color.g, fog.Color.b, fog.Color.a);
    glUniform3f(u.fogParameters, fog.Start, fog.End, fog.Density);

    const auto& material = StateOf<MaterialState>(geometry, GlobalState::MATERIAL);
    glUniform4f(u.materialEmissive, material.Emissive.r, material.Emissive.g, material.Emissive.b, material.Emissive.a);
    glUniform4f(u.materialAmbient, material.Ambient.r, material.Ambient.g, material.Ambient.b, material.Ambient.a);
    glUniform4f(u.materialDiffuse, material.Diffuse.r, material.Diffuse.g, material.Diffuse.b, material.Diffuse.a);
    glUniform4f(u.materialSpecular, material.Specular.r, material.Specular.g, material.Specular.b, material.Specular.a);
    glUniform1f(u.materialShininess, std::max(material.Shininess, 0.0f));

    const auto& stencil = StateOf<StencilBufferState>(geometry, GlobalState::STENCIL);
    if (stencil.Enabled) {
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(Pick(kCompare, stencil.Compare), GLint(stencil.Reference & 0xFFu), stencil.Mask);
        glStencilOp(Pick(kStencilOp, stencil.OnFail), Pick(kStencilOp, stencil.OnZFail), Pick(kStencilOp, stencil.OnZPass));
    } else {
        glDisable(GL_STENCIL_TEST);
    }

    glPolygonMode(GL_FRONT_AND_BACK, StateOf<WireframeState>(geometry, GlobalState::WIREFRAME).Enabled ? GL_LINE : GL_FILL);

    const auto& depth = StateOf<ZBufferState>(geometry, GlobalState::ZBUFFER);
    // Writing depth needs the GL's depth test on; "no test" is then a test that always passes.
    if (depth.Enabled || depth.Writable) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(depth.Enabled ? Pick(kCompare, depth.Compare) : GL_ALWAYS);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    glDepthMask(depth.Writable ? GL_TRUE : GL_FALSE);
}

void SceneRenderer::ApplyLights(const Geometry& geometry)
{
    Uniforms& u = *mUniforms;
    float ambient[4 * kMaxLights] = {}, diffuse[4 * kMaxLights] = {}, specular[4 * kMaxLights] = {};
    float location[3 * kMaxLights] = {}, direction[3 * kMaxLights] = {}, attenuation[3 * kMaxLights] = {};
    float spotCos[kMaxLights] = {}, spotExponent[kMaxLights] = {};
    int count = 0;
    for (const Light* light : geometry.GetLights()) {
        if (!light || !light->On || count == kMaxLights) {
            continue;
        }
        const ColorRGBA* colours[3] = {&light->Ambient, &light->Diffuse, &light->Specular};
        float* targets[3] = {ambient, diffuse, specular};
        for (int c = 0; c < 3; ++c) {
            targets[c][4 * count + 0] = colours[c]->r;
            targets[c][4 * count + 1] = colours[c]->g;
            targets[c][4 * count + 2] = colours[c]->b;
            targets[c][4 * count + 3] = colours[c]->a;
        }
        const Vector3& l = light->GetLocation();
        Vector3 d = light->GetDVector();
        const float length = d.Length();
        if (length > 0.0f)
            d = d / length;
        for (int k = 0; k < 3; ++k) {
            location[3 * count + k] = l[k];
            direction[3 * count + k] = d[k];
        }
        attenuation[3 * count + 0] = light->Constant;
        attenuation[3 * count + 1] = light->Linear;
        attenuation[3 * count + 2] = light->Quadratic;
        spotCos[count] = std::cos(light->SpotAngle);
        spotExponent[count] = light->SpotExponent;
        ++count;
    }
    glUniform4fv(u.lightAmbient, kMaxLights, ambient);
    glUniform4fv(u.lightDiffuse, kMaxLights, diffuse);
    glUniform4fv(u.lightSpecular, kMaxLights, specular);
    glUniform3fv(u.lightLocation, kMaxLights, location);
    glUniform3fv(u.lightDirection, kMaxLights, direction);
    glUniform3fv(u.lightAttenuation, kMaxLights, attenuation);
    glUniform1fv(u.lightSpotCos, kMaxLights, spotCos);
    glUniform1fv(u.lightSpotExponent, kMaxLights, spotExponent);
}

const GlTexture* SceneRenderer::GetGlTexture(Texture& texture)
{
    ImageDefinition* definition = texture.GetImageDefinition();
    auto it = mTextures.find(&texture);
    const FileImageDefinition* file = DynamicCast<FileImageDefinition>(definition);
    if (it != mTextures.end()) {
        TextureEntry& entry = it->second;
        const bool same = entry.definition.Get() == definition &&
                          (!file || (entry.imageFile == file->GetImageFileName() && entry.alphaFile == file->GetAlphaFileName()));
        if (same) {
            // Sampling settings changed since the texture was made are given to it here, once.
            const Sampling sampling = SamplingOf(texture);
            if (entry.gl && sampling != entry.sampling) {
                ApplySampling(entry.gl->GetId(), sampling);
                entry.sampling = sampling;
            }
            return entry.gl.get();
        }
        mTextures.erase(it);
    }
    // A failed image is remembered as an entry without a GL texture, so it is logged once.
    mTextureManager.AddTexture(&texture);
    TextureEntry entry;
    entry.texture = &texture;
    entry.definition = definition;
    ImagePtr image;
    if (file) {
        entry.imageFile = file->GetImageFileName();
        entry.alphaFile = file->GetAlphaFileName();
        image = LoadFileImage(*file);
    } else if (DynamicImageDefinition* dynamic = DynamicCast<DynamicImageDefinition>(definition)) {
        image = dynamic->CreateImage();
    }
    if (image) {
        entry.gl = GlTexture::Create(mRenderer, *image, texture.Filter ? GlTexture::Filter::Linear : GlTexture::Filter::Nearest,
                                     texture.Mipmap != 0, texture.WrapS != 0);
    }
    if (entry.gl) {
        entry.sampling = SamplingOf(texture);
        ApplySampling(entry.gl->GetId(), entry.sampling);
    }
    const GlTexture* result = entry.gl.get();
    mTextures.emplace(&texture, std::move(entry));
    return result;
}

ImagePtr SceneRenderer::LoadFileImage(const FileImageDefinition& file)
{
    const auto* sliced = DynamicCast<SlicedFileImageDefinition>(&file);
    if (!sliced) {
        return ImageLoader::Load(mReader, file.GetImageFileName(), file.GetAlphaFileName());
    }
    // The slices of a picture come one after the other: its file is read and decoded once, and a
    // picture that failed is logged once.
    SlicedPicture& last = mSlicedPicture;
    if (!last.read || last.imageFile != file.GetImageFileName() || last.alphaFile != file.GetAlphaFileName()) {
        last.imageFile = file.GetImageFileName();
        last.alphaFile = file.GetAlphaFileName();
        last.picture = ImageLoader::Load(mReader, last.imageFile, last.alphaFile);
        last.read = true;
    }
    if (!last.picture) {
        return nullptr;
    }
    ImagePtr slice = sliced->CutSlice(*last.picture);
    if (!slice) {
        LogError("could not cut a %ix%i slice of image %s", sliced->GetSliceWidth(), sliced->GetSliceHeight(),
                 last.imageFile.c_str());
    }
    return slice;
}

void SceneRenderer::ForgetTexture(Texture* texture)
{
    mTextures.erase(texture);
    mTextureManager.RemoveTexture(texture);
}

int SceneRenderer::ForgetUnusedTextures()
{
    std::set<const Texture*> managed;
    for (int i = 0; i < mTextureManager.GetTextureQuantity(); ++i)
        managed.insert(mTextureManager.GetTexture(i));
    // Held by the entry and, when known there, by the manager: no scene can draw it again.
    const size_t dropped = std::erase_if(mTextures, [&](const auto& item) {
        const Texture* texture = item.second.texture.Get();
        return texture->GetReferences() <= 1 + static_cast<int>(managed.count(texture));
    });
    const int removed = mTextureManager.RemoveUnusedTextures();
    mShadows->ReleaseUnused();
    return std::max(static_cast<int>(dropped), removed);
}

void SceneRenderer::ReleaseTextures()
{
    mTextures.clear();
    mSlicedPicture = SlicedPicture();
    mShadows->Release();
}
