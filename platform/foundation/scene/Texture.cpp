/*
 * Streams a texture's settings and its image definition link. A dynamic definition is neither
 * registered nor written, so a loaded copy of such a texture has no definition.
 */
#include "platform/foundation/scene/Texture.h"

namespace Du3 {

DU3_IMPLEMENT_STREAM(Texture, "Texture", Object)

const ImageDefinition* Texture::StreamedDefinition() const
{
    // Null for a dynamic definition, so Register skips it and Save writes an empty link.
    return DynamicCast<DynamicImageDefinition>(mspDefinition.Get()) ? nullptr : mspDefinition.Get();
}

bool Texture::Load(Stream& stream, StreamLink* link)
{
    Object::Load(stream, link);
    stream.ReadLink(link);
    stream.Read(Apply);
    stream.Read(Filter);
    stream.Read(Mipmap);
    stream.Read(WrapS);
    stream.Read(WrapT);
    stream.Read(Mode);
    stream.Read(BlendColor);
    return stream.IsOK();
}

bool Texture::Link(Stream& stream, StreamLink* link)
{
    return Object::Link(stream, link) && stream.ResolveLink(link, mspDefinition);
}

bool Texture::Register(Stream& stream) const
{
    if (!Object::Register(stream))
        return false;
    // Must agree with Save: only the definition that is written gets registered.
    if (const ImageDefinition* definition = StreamedDefinition())
        definition->Register(stream);
    return true;
}

bool Texture::Save(Stream& stream) const
{
    Object::Save(stream);
    stream.WriteLink(StreamedDefinition());
    stream.Write(Apply);
    stream.Write(Filter);
    stream.Write(Mipmap);
    stream.Write(WrapS);
    stream.Write(WrapT);
    stream.Write(Mode);
    stream.Write(BlendColor);
    return stream.IsOK();
}

std::unique_ptr<StringTree> Texture::SaveStrings() const
{
    auto tree = TypeTree(*this, TYPE, Object::SaveStrings());
    if (mspDefinition)
        tree->Append(mspDefinition->SaveStrings());
    return tree;
}

int Texture::GetDiskUsed() const
{
    // A 4-byte link, the six 4-byte integer settings and the blend colour.
    return Object::GetDiskUsed() + 4 + 6 * 4 + Stream::COLOR_RGBA_SIZE;
}

} // namespace Du3
