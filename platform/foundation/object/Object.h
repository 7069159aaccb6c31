#pragma once

#include "platform/foundation/object/Pointer.h"
#include "platform/foundation/object/Rtti.h"
#include "runtime/String.h"

#include <memory>
#include <vector>

namespace Du3 {

class Controller;
class Stream;
class StreamLink;
class StringTree;

// The root of the foundation's classes: a run-time type, a name, an id, a reference count and a
// list of controllers; and the stream operations that every streamable class overrides (each
// class calls its base's operation first, so the base part comes first in the stream). Shared or
// streamed objects live on the heap and are held through Pointer.
class Object {
public:
    static const Rtti TYPE; // "Object", no base

    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // The object's run-time type record.
    virtual const Rtti& GetType() const;
    bool IsExactly(const Rtti& type) const { return GetType().IsExactly(type); }
    // True when the object's type is type or derives from it.
    bool IsDerived(const Rtti& type) const { return GetType().IsDerived(type); }

    virtual void SetName(const String& name);
    const String& GetName() const { return mName; }
    // Unique among the objects made in this process, counting from 1; not stored in streams.
    unsigned int GetID() const { return mID; }

    // The first object named name, depth first: this object, then each controller in order (a
    // scene node goes on with its children). Null when there is none; not a new reference.
    virtual Object* GetObjectByName(const String& name);
    // Appends every object named name in the order GetObjectByName visits them.
    virtual void GetAllObjectsByName(const String& name, std::vector<Object*>& objects);
    // The object with that id below this one in the same order, or null.
    virtual Object* GetObjectByID(unsigned int id);

    // Attaches a controller (the list holds a reference and the controller's object becomes this
    // one). Refused (false) for null, for a controller that already has an object, and where the
    // controller controls this object itself, directly or through its own object.
    bool SetController(Controller* controller);
    int GetControllerQuantity() const { return static_cast<int>(mControllers.size()); }
    // The controller at index i, or null outside 0..quantity-1.
    Controller* GetController(int i) const;
    // Detaches the controller; false when it is not attached here.
    bool RemoveController(Controller* controller);
    void RemoveAllControllers();
    // Updates every controller with the application time (seconds); true when any of them ran.
    bool UpdateControllers(double appTime);

    // A deep copy made by saving this object into a memory stream and loading it back; null when
    // the object cannot be streamed. The caller holds the only reference. Every class of the copied
    // graph needs its stream factory registered.
    Pointer<Object> Copy() const;

    void IncrementReferences() { ++mReferences; }
    // Deletes the object when the last reference goes.
    void DecrementReferences()
    {
        if (--mReferences == 0)
            delete this;
    }
    int GetReferences() const { return mReferences; }

    // Stream operations. Load reads the object's fields after its record header (link ids go into
    // link); Link resolves them once every object is loaded; Register enters this object and every
    // object it references into the stream's object list (false when already there); Save writes
    // exactly GetDiskUsed bytes; SaveStrings describes the object for debugging (the caller owns
    // the tree); GetMemoryUsed estimates the bytes the object occupies.
    virtual bool Load(Stream& stream, StreamLink* link);
    virtual bool Link(Stream& stream, StreamLink* link);
    virtual bool Register(Stream& stream) const;
    virtual bool Save(Stream& stream) const;
    virtual std::unique_ptr<StringTree> SaveStrings() const;
    virtual int GetMemoryUsed() const;
    virtual int GetDiskUsed() const;

    // "TYPENAME <name>": the first line of a class's debug strings.
    String TypeAndName(const Rtti& type) const;

private:
    String mName;
    unsigned int mID;
    int mReferences = 0;
    std::vector<Pointer<Controller>> mControllers;
};

// The object as a T when its type is T or derives from T, else null.
template <class T>
T* DynamicCast(Object* object)
{
    return object && object->IsDerived(T::TYPE) ? static_cast<T*>(object) : nullptr;
}
template <class T>
const T* DynamicCast(const Object* object)
{
    return object && object->IsDerived(T::TYPE) ? static_cast<const T*>(object) : nullptr;
}

} // namespace Du3
