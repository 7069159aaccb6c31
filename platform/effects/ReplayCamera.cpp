/*
 * Reads, checks, writes and links one replay camera shot through the scene stream. Load must read
 * the fields in exactly the order Save writes them. Load records the two curve links, and Link
 * resolves them later in the same order. Register makes sure the linked curves are written along
 * with the shot.
 */
#include "platform/effects/ReplayCamera.h"

#include "platform/foundation/object/Stream.h"
#include "platform/foundation/object/StringTree.h"

#include <cmath>
#include <string>

namespace Du3 {

DU3_IMPLEMENT_STREAM(ReplayCamera, "ReplayCamera", Object)

bool ReplayCamera::Load(Stream& stream, StreamLink* link)
{
    Object::Load(stream, link);
    stream.Read(Box.center);
    for (Vector3& axis : Box.axis)
        stream.Read(axis);
    for (float& extent : Box.extent)
        stream.Read(extent);
    stream.Read(Position);
    stream.Read(ViewDirection);
    // The same list drives both reading and the finiteness check. Its order must match the list
    // that Save writes.
    float* numbers[] = {&PathSpeed,        &PathAcceleration, &Braking,         &FieldOfView, &TargetFieldOfView,
                        &ZoomFactor,       &LookAcceleration, &FieldOfViewRate, &Roll};
    for (float* number : numbers)
        stream.Read(*number);
    // The integers go into temporaries and are stored only after the checks pass.
    int32_t priority = 0, lookMode = 0, modeMask = 0;
    stream.Read(priority);
    stream.Read(lookMode);
    stream.Read(modeMask);
    // The first link read is the guide curve and the second is the camera path, matching Save and
    // Link.
    stream.ReadLink(link);
    stream.ReadLink(link);
    // A failed read returns before validation, so the check never looks at half-read values.
    if (!stream.IsOK())
        return false;
    bool finite = Box.center.IsFinite() && Position.IsFinite() && ViewDirection.IsFinite();
    for (int i = 0; i < 3; ++i)
        finite = finite && Box.axis[i].IsFinite() && std::isfinite(Box.extent[i]);
    for (float* number : numbers)
        finite = finite && std::isfinite(*number);
    if (!finite)
        return stream.Fail("replay camera holds a number that is not finite");
    // Only look modes 0, 1 and 2 are accepted.
    if (lookMode < 0 || lookMode > 2)
        return stream.Fail("replay camera look mode outside 0 to 2");
    Priority = priority;
    LookMode = lookMode;
    ModeMask = modeMask;
    return true;
}

bool ReplayCamera::Link(Stream& stream, StreamLink* link)
{
    // The links are resolved in order and stop at the first failure, so a failed guide curve
    // leaves the camera path unresolved.
    return Object::Link(stream, link) && stream.ResolveLink(link, GuideCurve) && stream.ResolveLink(link, CameraPath);
}

bool ReplayCamera::Register(Stream& stream) const
{
    // Null curves are skipped, and each present curve is registered so that it is saved with the
    // shot.
    if (!Object::Register(stream))
        return false;
    if (GuideCurve)
        GuideCurve->Register(stream);
    if (CameraPath)
        CameraPath->Register(stream);
    return true;
}

bool ReplayCamera::Save(Stream& stream) const
{
    Object::Save(stream);
    stream.Write(Box.center);
    for (const Vector3& axis : Box.axis)
        stream.Write(axis);
    for (float extent : Box.extent)
        stream.Write(extent);
    stream.Write(Position);
    stream.Write(ViewDirection);
    for (float number : {PathSpeed, PathAcceleration, Braking, FieldOfView, TargetFieldOfView, ZoomFactor,
                         LookAcceleration, FieldOfViewRate, Roll})
        stream.Write(number);
    stream.Write(static_cast<int32_t>(Priority));
    stream.Write(static_cast<int32_t>(LookMode));
    stream.Write(static_cast<int32_t>(ModeMask));
    stream.WriteLink(GuideCurve);
    stream.WriteLink(CameraPath);
    return stream.IsOK();
}

std::unique_ptr<StringTree> ReplayCamera::SaveStrings() const
{
    auto tree = TypeTree(*this, TYPE, Object::SaveStrings());
    tree->Append(String("priority = " + std::to_string(Priority)));
    tree->Append(String("look mode = " + std::to_string(LookMode)));
    tree->Append(String("mode mask = " + std::to_string(ModeMask)));
    return tree;
}

int ReplayCamera::GetMemoryUsed() const
{
    // Counts only this object's own fields beyond the Object part, not the linked curves.
    return Object::GetMemoryUsed() + static_cast<int>(sizeof(ReplayCamera) - sizeof(Object));
}

int ReplayCamera::GetDiskUsed() const
{
    // Box 15 floats, two vectors, nine floats, three ints, two links.
    return Object::GetDiskUsed() + (15 + 6 + 9 + 3 + 2) * 4;
}

} // namespace Du3
