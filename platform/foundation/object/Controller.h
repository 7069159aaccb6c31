#pragma once

#include "platform/foundation/object/Object.h"

namespace Du3 {

// Something that changes an object over time, run by the object's UpdateControllers (a scene
// node's geometric update). The controlled object holds the controller; the controller points
// back to it without a reference. In a stream the controller is saved with the object's
// controller list and gets its object back when that list is linked.
class Controller : public Object {
public:
    static const Rtti TYPE; // "Controller", base "Object"

    Controller() = default;
    ~Controller() override = default;

    const Rtti& GetType() const override;

    // The controlled object, or null while detached.
    Object* GetObject() const { return mpObject; }
    // Called by Object::SetController and when the controller is detached (null).
    virtual void SetObject(Object* object) { mpObject = object; }

    // One update at the application time (seconds). The base answers whether the controller runs:
    // true while it is active. A derived update calls it first and does nothing when it is false.
    virtual bool Update(double appTime);

    bool IsActive() const { return mActive; }
    void SetActive(bool active) { mActive = active; }

    // Stream part after the Object part: the active flag (1 byte).
    bool Load(Stream& stream, StreamLink* link) override;
    bool Save(Stream& stream) const override;
    std::unique_ptr<StringTree> SaveStrings() const override;
    int GetMemoryUsed() const override;
    int GetDiskUsed() const override;

private:
    Object* mpObject = nullptr;
    bool mActive = true;
};

} // namespace Du3
