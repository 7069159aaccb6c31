/*
 * Streams a light: the Object part, then the type as a 32-bit integer and the remaining fields in
 * one fixed order that Load, Save and GetDiskUsed share.
 */
#include "platform/foundation/scene/Light.h"

#include <string>

namespace Du3 {

DU3_IMPLEMENT_STREAM(Light, "Light", Object)

bool Light::Load(Stream& stream, StreamLink* link)
{
    Object::Load(stream, link);
    // The type is read into a local and stored only after the range check, so an out-of-range
    // stream value never becomes a LightType.
    int32_t type = 0;
    stream.Read(type);
    stream.Read(On);
    stream.Read(Ambient);
    stream.Read(Diffuse);
    stream.Read(Specular);
    stream.Read(mLocation);
    stream.Read(mDirection);
    stream.Read(Constant);
    stream.Read(Linear);
    stream.Read(Quadratic);
    stream.Read(SpotAngle);
    stream.Read(SpotExponent);
    if (!stream.IsOK())
        return false;
    // LT_QUANTITY counts the kinds and is not itself a valid type.
    if (type < 0 || type >= LT_QUANTITY)
        return stream.Fail("unknown light type");
    mType = static_cast<LightType>(type);
    return true;
}

bool Light::Save(Stream& stream) const
{
    Object::Save(stream);
    stream.Write(static_cast<int32_t>(mType));
    stream.Write(On);
    stream.Write(Ambient);
    stream.Write(Diffuse);
    stream.Write(Specular);
    stream.Write(mLocation);
    stream.Write(mDirection);
    stream.Write(Constant);
    stream.Write(Linear);
    stream.Write(Quadratic);
    stream.Write(SpotAngle);
    stream.Write(SpotExponent);
    return stream.IsOK();
}

std::unique_ptr<StringTree> Light::SaveStrings() const
{
    auto tree = TypeTree(*this, TYPE, Object::SaveStrings());
    tree->Append(String("type = " + std::to_string(static_cast<int>(mType))));
    return tree;
}

int Light::GetDiskUsed() const
{
    // 4 for the type, 1 for the on flag, three colours, the location and direction, then five
    // 4-byte floats: the attenuation factors, spot angle and exponent.
    return Object::GetDiskUsed() + 4 + 1 + 3 * Stream::COLOR_RGBA_SIZE + 2 * Stream::VECTOR3_SIZE + 5 * 4;
}

} // namespace Du3
