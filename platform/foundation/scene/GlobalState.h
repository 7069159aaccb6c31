#pragma once

#include "platform/foundation/math/ColorRGBA.h"
#include "platform/foundation/object/Object.h"
#include "platform/foundation/scene/SceneStream.h"

namespace Du3 {

// Render states as data: a spatial holds at most one of each kind, and a geometry is drawn with
// the state of each kind nearest above it (Spatial::UpdateRS); a kind without a state draws with
// the defaults of a default-constructed state. The renderer maps the values onto its own calls.
// Enumerated fields are stored as 4-byte integers and refused when out of their range.
class GlobalState : public Object {
    DU3_DECLARE_RTTI
public:
    enum StateType { ALPHA, COLOR, CULL, FOG, MATERIAL, SHADOW, STENCIL, WIREFRAME, ZBUFFER, MAX_STATE };
    // Comparison functions of the alpha, depth and stencil tests.
    enum CompareMode { CF_NEVER, CF_LESS, CF_EQUAL, CF_LEQUAL, CF_GREATER, CF_NOTEQUAL, CF_GEQUAL, CF_ALWAYS, CF_QUANTITY };

    virtual StateType GetStateType() const = 0;

protected:
    GlobalState() = default;
    // Reads an enumerated field; fails the load when it is outside [0, count).
    static bool ReadEnum(Stream& stream, int32_t& value, int32_t count);
};

// Blending and the alpha test.
class AlphaState : public GlobalState {
    DU3_DECLARE_STREAM
public:
    enum SrcBlendMode { SBF_ZERO, SBF_ONE, SBF_DST_COLOR, SBF_ONE_MINUS_DST_COLOR, SBF_SRC_ALPHA, SBF_ONE_MINUS_SRC_ALPHA,
                        SBF_DST_ALPHA, SBF_ONE_MINUS_DST_ALPHA, SBF_QUANTITY };
    enum DstBlendMode { DBF_ZERO, DBF_ONE, DBF_SRC_COLOR, DBF_ONE_MINUS_SRC_COLOR, DBF_SRC_ALPHA, DBF_ONE_MINUS_SRC_ALPHA,
                        DBF_DST_ALPHA, DBF_ONE_MINUS_DST_ALPHA, DBF_QUANTITY };
    StateType GetStateType() const override { return ALPHA; }

    bool BlendEnabled = false;
    int32_t SrcBlend = SBF_SRC_ALPHA;
    int32_t DstBlend = DBF_ONE_MINUS_SRC_ALPHA;
    bool TestEnabled = false;
    int32_t Test = CF_ALWAYS;
    float Reference = 0.0f; // in [0, 1]

    bool Load(Stream& stream, StreamLink* link) override;
    bool Save(Stream& stream) const override;
    int GetDiskUsed() const override;
};

// A colour that modulates everything drawn below (white leaves colours as they are).
class ColorState : public GlobalState {
    DU3_DECLARE_STREAM
public:
    StateType GetStateType() const override { return COLOR; }

    ColorRGBA Color = ColorRGBA::White();

    bool Load(Stream& stream, StreamLink* link) override;
    bool Save(Stream& stream) const override;
    int GetDiskUsed() const override;
};

// Face culling: counter-clockwise faces are the front ones unless FrontFace says clockwise.
class CullState : public GlobalState {
    DU3_DECLARE_STREAM
public:
    enum FrontMode { FT_CCW, FT_CW, FT_QUANTITY };
    enum CullMode { CT_BACK, CT_FRONT, CT_QUANTITY };
    StateType GetStateType() const override { return CULL; }

    bool Enabled = true;
    int32_t FrontFace = FT_CCW;
    int32_t CullFace = CT_BACK;

    bool Load(Stream& stream, StreamLink* link) override;
    bool Save(Stream& stream) const override;
    int GetDiskUsed() const override;
};

// Distance fog: linear between Start and End, or exponential (squared) with Density.
class FogState : public GlobalState {
    DU3_DECLARE_STREAM
public:
    enum DensityMode { DF_LINEAR, DF_EXP, DF_EXPSQR, DF_QUANTITY };
    enum ApplyMode { AF_PER_VERTEX, AF_PER_PIXEL, AF_QUANTITY };
    StateType GetStateType() const override { return FOG; }

    bool Enabled = false;
    float Start = 0.0f;
    float End = 1.0f;
    float Density = 1.0f;
    ColorRGBA Color = ColorRGBA(0, 0, 0, 1);
    int32_t DensityFunction = DF_LINEAR;
    int32_t ApplyFunction = AF_PER_VERTEX;

    bool Load(Stream& stream, StreamLink* link) override;
    bool Save(Stream& stream) const override;
    int GetDiskUsed() const override;
};

// Lighting material; the alpha of the diffuse colour is the drawn alpha.
class MaterialState : public GlobalState {
    DU3_DECLARE_STREAM
public:
    StateType GetStateType() const override { return MATERIAL; }

    ColorRGBA Emissive = ColorRGBA(0, 0, 0, 1);
    ColorRGBA Ambient = ColorRGBA(0.2f, 0.2f, 0.2f, 1);
    ColorRGBA Diffuse = ColorRGBA(0.8f, 0.8f, 0.8f, 1);
    ColorRGBA Specular = ColorRGBA(0, 0, 0, 1);
    float Shininess = 1.0f;

    bool Load(Stream& stream, StreamLink* link) override;
    bool Save(Stream& stream) const override;
    int GetDiskUsed() const override;
};

// Whether the spatials below cast shadows into a shadow map (Enabled) and receive them.
class ShadowState : public GlobalState {
    DU3_DECLARE_STREAM
public:
    StateType GetStateType() const override { return SHADOW; }

    bool Enabled = true;
    bool Receive = true;

    bool Load(Stream& stream, StreamLink* link) override;
    bool Save(Stream& stream) const override;
    int GetDiskUsed() const override;
};

// The stencil test: a pixel is drawn where (Reference & Mask) Compare (stencil & Mask) holds.
class StencilBufferState : public GlobalState {
    DU3_DECLARE_STREAM
public:
    enum OperationMode { OP_KEEP, OP_ZERO, OP_REPLACE, OP_INCREMENT, OP_DECREMENT, OP_INVERT, OP_QUANTITY };
    StateType GetStateType() const override { return STENCIL; }

    bool Enabled = false;
    int32_t Compare = CF_ALWAYS;
    uint32_t Reference = 0;
    uint32_t Mask = 0xFFFFFFFFu;
    int32_t OnFail = OP_KEEP;
    int32_t OnZFail = OP_KEEP;
    int32_t OnZPass = OP_KEEP;

    bool Load(Stream& stream, StreamLink* link) override;
    bool Save(Stream& stream) const override;
    int GetDiskUsed() const override;
};

class WireframeState : public GlobalState {
    DU3_DECLARE_STREAM
public:
    StateType GetStateType() const override { return WIREFRAME; }

    bool Enabled = false;

    bool Load(Stream& stream, StreamLink* link) override;
    bool Save(Stream& stream) const override;
    int GetDiskUsed() const override;
};

// The depth buffer: Enabled is the depth test, Writable the depth write.
class ZBufferState : public GlobalState {
    DU3_DECLARE_STREAM
public:
    StateType GetStateType() const override { return ZBUFFER; }

    bool Enabled = true;
    bool Writable = true;
    int32_t Compare = CF_LEQUAL;

    bool Load(Stream& stream, StreamLink* link) override;
    bool Save(Stream& stream) const override;
    int GetDiskUsed() const override;
};

} // namespace Du3
