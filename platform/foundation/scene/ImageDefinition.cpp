#include "platform/foundation/scene/ImageDefinition.h"

namespace Du3 {

DU3_IMPLEMENT_RTTI(ImageDefinition, "ImageDefinition", Object)
DU3_IMPLEMENT_STREAM(FileImageDefinition, "FileImageDefinition", ImageDefinition)
DU3_IMPLEMENT_RTTI(DynamicImageDefinition, "DynamicImageDefinition", ImageDefinition)

FileImageDefinition::FileImageDefinition(const String& imageFile, const String& alphaFile)
    : mImageFile(imageFile), mAlphaFile(alphaFile)
{
}

bool FileImageDefinition::Load(Stream& stream, StreamLink* link)
{
    Object::Load(stream, link);
    stream.Read(mImageFile);
    stream.Read(mAlphaFile);
    return stream.IsOK();
}

bool FileImageDefinition::Save(Stream& stream) const
{
    Object::Save(stream);
    stream.Write(mImageFile);
    stream.Write(mAlphaFile);
    return stream.IsOK();
}

std::unique_ptr<StringTree> FileImageDefinition::SaveStrings() const
{
    auto tree = TypeTree(*this, TYPE, Object::SaveStrings());
    tree->Append(String("image = " + mImageFile.Std()));
    tree->Append(String("alpha = " + mAlphaFile.Std()));
    return tree;
}

int FileImageDefinition::GetDiskUsed() const
{
    return Object::GetDiskUsed() + Stream::SizeOf(mImageFile) + Stream::SizeOf(mAlphaFile);
}

} // namespace Du3
