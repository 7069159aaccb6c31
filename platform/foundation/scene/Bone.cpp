/*
 * Keeps the pairing between a skeleton's root bone and its Mixer consistent from both sides.
 * SetMixer undoes the old pairings, points the mixer's mpSkeleton at this bone and sets its flags.
 * The destructor clears mpSkeleton when it still names this bone. In a stream the mixer is a link:
 * Load reads it, Link resolves it and passes it to SetMixer, Register forwards to the mixer, and
 * Save writes it.
 */
#include "platform/foundation/scene/Bone.h"

#include "platform/foundation/scene/Mixer.h"

namespace Du3 {

DU3_IMPLEMENT_STREAM(Bone, "Bone", Node)

Bone::~Bone()
{
    // The mixer is touched only when its skeleton is still this bone; a mixer since given to
    // another bone keeps its skeleton.
    if (mspMixer && mspMixer->mpSkeleton == this)
        mspMixer->mpSkeleton = nullptr;
}

Mixer* Bone::GetMixer() const
{
    // Walks up through the parents, skipping plain nodes, and stops at the first bone that holds a
    // mixer.
    for (const Spatial* spatial = this; spatial; spatial = spatial->GetParent()) {
        const Bone* bone = DynamicCast<Bone>(spatial);
        if (bone && bone->mspMixer)
            return bone->mspMixer;
    }
    return nullptr;
}

void Bone::SetMixer(Mixer* mixer)
{
    // Holds the new mixer for the rest of the call, across the point below where its previous bone
    // drops its mspMixer.
    Pointer<Mixer> kept = mixer;
    if (mspMixer && mspMixer->mpSkeleton == this) {
        mspMixer->mpSkeleton = nullptr;
        mspMixer->mBindingDirty = true;
    }
    // A mixer animates one skeleton, so a different bone that held it loses it.
    if (mixer && mixer->mpSkeleton && mixer->mpSkeleton != this)
        mixer->mpSkeleton->mspMixer = nullptr;
    mspMixer = mixer;
    if (mixer) {
        mixer->mpSkeleton = this;
        mixer->mBindingDirty = true;
        mixer->mChanged = true;
    }
}

void Bone::SetPose(const Matrix3& rotate, const Vector3& translate)
{
    mPoseRotate = rotate;
    mPoseTranslate = translate;
}

void Bone::SetPoseWorld(const Matrix3& rotate, const Vector3& translate)
{
    mPoseWorldRotate = rotate;
    mPoseWorldTranslate = translate;
}

bool Bone::Load(Stream& stream, StreamLink* link)
{
    Node::Load(stream, link);
    // Only the link is read now; the mixer object is looked up in Link.
    stream.ReadLink(link);
    stream.Read(mPoseRotate);
    stream.Read(mPoseTranslate);
    return stream.IsOK();
}

bool Bone::Link(Stream& stream, StreamLink* link)
{
    Mixer* mixer = nullptr;
    if (!Node::Link(stream, link) || !stream.ResolveLink(link, mixer))
        return false;
    // A mixer that already has a skeleton when this bone links is refused rather than taken over.
    if (mixer && mixer->mpSkeleton)
        return stream.Fail("mixer of more than one bone");
    SetMixer(mixer);
    return true;
}

bool Bone::Register(Stream& stream) const
{
    if (!Node::Register(stream))
        return false;
    if (mspMixer)
        mspMixer->Register(stream);
    return true;
}

bool Bone::Save(Stream& stream) const
{
    Node::Save(stream);
    stream.WriteLink(mspMixer);
    stream.Write(mPoseRotate);
    stream.Write(mPoseTranslate);
    return stream.IsOK();
}

std::unique_ptr<StringTree> Bone::SaveStrings() const
{
    auto tree = TypeTree(*this, TYPE, Node::SaveStrings());
    if (mspMixer)
        tree->Append(mspMixer->SaveStrings());
    return tree;
}

int Bone::GetMemoryUsed() const
{
    return Node::GetMemoryUsed() + static_cast<int>(sizeof(Bone) - sizeof(Node));
}

int Bone::GetDiskUsed() const
{
    // 4 for the mixer link plus the pose matrix and vector; the world pose and mPoseShown are not
    // stored.
    return Node::GetDiskUsed() + 4 + Stream::MATRIX3_SIZE + Stream::VECTOR3_SIZE;
}

} // namespace Du3
