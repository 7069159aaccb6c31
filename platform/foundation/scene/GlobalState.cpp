/*
 * Stream code for the render states. Each state writes its fields after the Object part in
 * declaration order, and Load reads them back in the same order. Enumerated fields go through
 * ReadEnum, which fails the load for values outside their enum. GetDiskUsed adds up the bytes that
 * Save writes: 1 per bool, 4 per int32_t, uint32_t or float, and the stream's colour size per
 * colour. Any added field must therefore change all three methods together.
 */
#include "platform/foundation/scene/GlobalState.h"

namespace Du3 {

DU3_IMPLEMENT_RTTI(GlobalState, "GlobalState", Object)
DU3_IMPLEMENT_STREAM(AlphaState, "AlphaState", GlobalState)
DU3_IMPLEMENT_STREAM(ColorState, "ColorState", GlobalState)
DU3_IMPLEMENT_STREAM(CullState, "CullState", GlobalState)
DU3_IMPLEMENT_STREAM(FogState, "FogState", GlobalState)
DU3_IMPLEMENT_STREAM(MaterialState, "MaterialState", GlobalState)
DU3_IMPLEMENT_STREAM(ShadowState, "ShadowState", GlobalState)
DU3_IMPLEMENT_STREAM(StencilBufferState, "StencilBufferState", GlobalState)
DU3_IMPLEMENT_STREAM(WireframeState, "WireframeState", GlobalState)
DU3_IMPLEMENT_STREAM(ZBufferState, "ZBufferState", GlobalState)

bool GlobalState::ReadEnum(Stream& stream, int32_t& value, int32_t count)
{
    // A failed read is returned as it is, with no range message.
    if (!stream.Read(value))
        return false;
    // For example, with CF_QUANTITY at 8, the values 0 to 7 pass, and 8 or -1 fail the load.
    if (value < 0 || value >= count)
        return stream.Fail("render state value out of range");
    return true;
}

bool AlphaState::Load(Stream& stream, StreamLink* link)
{
    // The Load bodies do not stop at the first failure; later reads run anyway, and IsOK at the
    // end decides the result.
    Object::Load(stream, link);
    stream.Read(BlendEnabled);
    ReadEnum(stream, SrcBlend, SBF_QUANTITY);
    ReadEnum(stream, DstBlend, DBF_QUANTITY);
    stream.Read(TestEnabled);
    ReadEnum(stream, Test, CF_QUANTITY);
    // Reference is taken as stored; its range of 0 to 1 is not checked here.
    stream.Read(Reference);
    return stream.IsOK();
}

bool AlphaState::Save(Stream& stream) const
{
    Object::Save(stream);
    stream.Write(BlendEnabled);
    stream.Write(SrcBlend);
    stream.Write(DstBlend);
    stream.Write(TestEnabled);
    stream.Write(Test);
    stream.Write(Reference);
    return stream.IsOK();
}

int AlphaState::GetDiskUsed() const
{
    // Two 1-byte bools and four 4-byte values: 18 bytes after the Object part.
    return Object::GetDiskUsed() + 1 + 4 + 4 + 1 + 4 + 4;
}

bool ColorState::Load(Stream& stream, StreamLink* link)
{
    Object::Load(stream, link);
    // The colour follows directly, with no check on its channels.
    stream.Read(Color);
    return stream.IsOK();
}

bool ColorState::Save(Stream& stream) const
{
    Object::Save(stream);
    stream.Write(Color);
    return stream.IsOK();
}

int ColorState::GetDiskUsed() const
{
    return Object::GetDiskUsed() + Stream::COLOR_RGBA_SIZE;
}

bool CullState::Load(Stream& stream, StreamLink* link)
{
    Object::Load(stream, link);
    stream.Read(Enabled);
    ReadEnum(stream, FrontFace, FT_QUANTITY);
    ReadEnum(stream, CullFace, CT_QUANTITY);
    return stream.IsOK();
}

bool CullState::Save(Stream& stream) const
{
    Object::Save(stream);
    stream.Write(Enabled);
    stream.Write(FrontFace);
    stream.Write(CullFace);
    return stream.IsOK();
}

int CullState::GetDiskUsed() const
{
    return Object::GetDiskUsed() + 1 + 4 + 4;
}

bool FogState::Load(Stream& stream, StreamLink* link)
{
    Object::Load(stream, link);
    stream.Read(Enabled);
    stream.Read(Start);
    stream.Read(End);
    stream.Read(Density);
    stream.Read(Color);
    // Only the two enums are checked; Start, End and Density are taken as stored, even when End
    // lies below Start.
    ReadEnum(stream, DensityFunction, DF_QUANTITY);
    ReadEnum(stream, ApplyFunction, AF_QUANTITY);
    return stream.IsOK();
}

bool FogState::Save(Stream& stream) const
{
    Object::Save(stream);
    stream.Write(Enabled);
    stream.Write(Start);
    stream.Write(End);
    stream.Write(Density);
    stream.Write(Color);
    stream.Write(DensityFunction);
    stream.Write(ApplyFunction);
    return stream.IsOK();
}

int FogState::GetDiskUsed() const
{
    // 1 for Enabled, 12 for Start, End and Density, the colour, then 8 for the two enums.
    return Object::GetDiskUsed() + 1 + 4 + 4 + 4 + Stream::COLOR_RGBA_SIZE + 4 + 4;
}

bool MaterialState::Load(Stream& stream, StreamLink* link)
{
    Object::Load(stream, link);
    stream.Read(Emissive);
    stream.Read(Ambient);
    stream.Read(Diffuse);
    stream.Read(Specular);
    stream.Read(Shininess);
    return stream.IsOK();
}

bool MaterialState::Save(Stream& stream) const
{
    Object::Save(stream);
    stream.Write(Emissive);
    stream.Write(Ambient);
    stream.Write(Diffuse);
    stream.Write(Specular);
    stream.Write(Shininess);
    return stream.IsOK();
}

int MaterialState::GetDiskUsed() const
{
    // Four colours and the 4-byte shininess.
    return Object::GetDiskUsed() + 4 * Stream::COLOR_RGBA_SIZE + 4;
}

bool ShadowState::Load(Stream& stream, StreamLink* link)
{
    Object::Load(stream, link);
    stream.Read(Enabled);
    stream.Read(Receive);
    return stream.IsOK();
}

bool ShadowState::Save(Stream& stream) const
{
    Object::Save(stream);
    stream.Write(Enabled);
    stream.Write(Receive);
    return stream.IsOK();
}

int ShadowState::GetDiskUsed() const
{
    // Two 1-byte bools.
    return Object::GetDiskUsed() + 2;
}

bool StencilBufferState::Load(Stream& stream, StreamLink* link)
{
    Object::Load(stream, link);
    stream.Read(Enabled);
    ReadEnum(stream, Compare, CF_QUANTITY);
    // Reference and Mask are read unchecked, so any 32-bit values are accepted.
    stream.Read(Reference);
    stream.Read(Mask);
    ReadEnum(stream, OnFail, OP_QUANTITY);
    ReadEnum(stream, OnZFail, OP_QUANTITY);
    ReadEnum(stream, OnZPass, OP_QUANTITY);
    return stream.IsOK();
}

bool StencilBufferState::Save(Stream& stream) const
{
    Object::Save(stream);
    stream.Write(Enabled);
    stream.Write(Compare);
    stream.Write(Reference);
    stream.Write(Mask);
    stream.Write(OnFail);
    stream.Write(OnZFail);
    stream.Write(OnZPass);
    return stream.IsOK();
}

int StencilBufferState::GetDiskUsed() const
{
    // 1 for Enabled and six 4-byte fields: Compare, Reference, Mask and the three operations.
    return Object::GetDiskUsed() + 1 + 6 * 4;
}

bool WireframeState::Load(Stream& stream, StreamLink* link)
{
    Object::Load(stream, link);
    stream.Read(Enabled);
    return stream.IsOK();
}

bool WireframeState::Save(Stream& stream) const
{
    Object::Save(stream);
    stream.Write(Enabled);
    return stream.IsOK();
}

int WireframeState::GetDiskUsed() const
{
    // The single Enabled byte.
    return Object::GetDiskUsed() + 1;
}

bool ZBufferState::Load(Stream& stream, StreamLink* link)
{
    Object::Load(stream, link);
    stream.Read(Enabled);
    stream.Read(Writable);
    ReadEnum(stream, Compare, CF_QUANTITY);
    return stream.IsOK();
}

bool ZBufferState::Save(Stream& stream) const
{
    Object::Save(stream);
    stream.Write(Enabled);
    stream.Write(Writable);
    stream.Write(Compare);
    return stream.IsOK();
}

int ZBufferState::GetDiskUsed() const
{
    // Two bools and the 4-byte compare function.
    return Object::GetDiskUsed() + 1 + 1 + 4;
}

} // namespace Du3
