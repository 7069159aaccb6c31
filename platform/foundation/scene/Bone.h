#pragma once

#include "platform/foundation/scene/Node.h"

namespace Du3 {

class Mixer;

// A node of a skeleton. Besides the node's own (display) transformation a bone keeps its
// animated pose: the local rotation and translation that the skeleton's Mixer computes, and the
// pose in skeleton space (the root bone at its own pose, then down through the bones and the
// local transformations of the plain nodes between them; scale is not used). Physics reads the
// pose; what is drawn is the node's transformation, which the bone's MixerController writes from
// the pose or from display values given to it. The two never overwrite each other, so one tree
// can serve as the animated skeleton and as the displayed one.
//
// The skeleton's root bone holds the mixer; every bone below finds it through GetMixer.
class Bone : public Node {
    DU3_DECLARE_STREAM
public:
    explicit Bone(int quantity = 1, int growBy = 1) : Node(quantity, growBy) {}
    ~Bone() override;

    // This bone's mixer, else that of the nearest bone above; null when there is none.
    Mixer* GetMixer() const;
    // Makes this bone the root of the mixer's skeleton (null removes it). A mixer animates one
    // skeleton: the bone that held it before lets it go.
    void SetMixer(Mixer* mixer);

    const Matrix3& GetPoseRotate() const { return mPoseRotate; }
    const Vector3& GetPoseTranslate() const { return mPoseTranslate; }
    void SetPose(const Matrix3& rotate, const Vector3& translate);
    const Matrix3& GetPoseWorldRotate() const { return mPoseWorldRotate; }
    const Vector3& GetPoseWorldTranslate() const { return mPoseWorldTranslate; }
    void SetPoseWorld(const Matrix3& rotate, const Vector3& translate);

    // On the skeleton's root bone: while set, every mixer controller of the skeleton shows the
    // animated pose, also where display values override it. Not streamed.
    bool IsPoseShown() const { return mPoseShown; }
    void SetPoseShown(bool shown) { mPoseShown = shown; }

    // Stream part after the Node part: the mixer's link (empty below the root), the pose rotation
    // and translation. Link refuses a mixer that two bones hold.
    bool Load(Stream& stream, StreamLink* link) override;
    bool Link(Stream& stream, StreamLink* link) override;
    bool Register(Stream& stream) const override;
    bool Save(Stream& stream) const override;
    std::unique_ptr<StringTree> SaveStrings() const override;
    int GetMemoryUsed() const override;
    int GetDiskUsed() const override;

private:
    friend class Mixer;

    Pointer<Mixer> mspMixer;
    Matrix3 mPoseRotate;
    Vector3 mPoseTranslate;
    Matrix3 mPoseWorldRotate;
    Vector3 mPoseWorldTranslate;
    bool mPoseShown = false;
};

} // namespace Du3
