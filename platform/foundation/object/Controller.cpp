/*
 * Implements the runtime type, the update and the stream parts of Controller. Each stream override
 * runs the Object part first and then handles the active flag.
 */
#include "platform/foundation/object/Controller.h"

#include "platform/foundation/object/Stream.h"
#include "platform/foundation/object/StringTree.h"

namespace Du3 {

const Rtti Controller::TYPE("Controller", &Object::TYPE);

const Rtti& Controller::GetType() const
{
    return TYPE;
}

// The base update ignores the time and reports only the active flag.
bool Controller::Update(double)
{
    return mActive;
}

bool Controller::Load(Stream& stream, StreamLink* link)
{
    // The result of Object::Load is not checked here; the final IsOK reports any failure.
    Object::Load(stream, link);
    stream.Read(mActive);
    return stream.IsOK();
}

bool Controller::Save(Stream& stream) const
{
    Object::Save(stream);
    stream.Write(mActive);
    return stream.IsOK();
}

std::unique_ptr<StringTree> Controller::SaveStrings() const
{
    auto tree = std::make_unique<StringTree>();
    tree->Append(TypeAndName(TYPE));
    tree->Append(String(mActive ? "active = true" : "active = false"));
    tree->Append(Object::SaveStrings());
    return tree;
}

int Controller::GetMemoryUsed() const
{
    return Object::GetMemoryUsed() + static_cast<int>(sizeof(Controller) - sizeof(Object));
}

int Controller::GetDiskUsed() const
{
    // One byte for the active flag, the single value that Save writes after the Object part.
    return Object::GetDiskUsed() + 1;
}

} // namespace Du3
